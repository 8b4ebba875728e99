# SPDX-License-Identifier: GPL-3.0-or-later
# Fills the Windows payload's staging folder from the client's cross build (run with cmake -P):
#   STAGE/runtime/bin       velmora.exe with exactly the DLLs and Qt plugins it needs
#   STAGE/runtime/licenses  Velmora's own LICENSE, the credits of what the runtime carries, with
#                           the licence texts
#   STAGE/app               the client's resource archives: those of APP (the host build's,
#                           whose sound content is the same), else of CLIENT_STAGE/app
#   STAGE/music             the MP3 files of MUSIC (none when that folder is missing)
# Files whose bytes did not change keep their time, so the payload is rebuilt only on change.
cmake_minimum_required(VERSION 3.25)

foreach(var PYTHON DEPLOY CREDITS QT_PREFIX CXX OBJDUMP CLIENT_STAGE STAGE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "WindowsStage.cmake needs -D${var}=...")
    endif()
endforeach()

# Makes the folder dst hold exactly the files given as pairs: a name in dst, then the source.
function(velmora_sync dst)
    set(wanted)
    set(pairs ${ARGN})
    list(LENGTH pairs count)
    set(i 0)
    while(i LESS count)
        list(GET pairs ${i} name)
        math(EXPR i "${i} + 1")
        list(GET pairs ${i} file)
        math(EXPR i "${i} + 1")
        list(APPEND wanted "${name}")
        file(MAKE_DIRECTORY "${dst}")
        file(COPY_FILE "${file}" "${dst}/${name}" ONLY_IF_DIFFERENT)
    endwhile()
    file(MAKE_DIRECTORY "${dst}")
    file(GLOB_RECURSE present RELATIVE "${dst}" "${dst}/*")
    foreach(name IN LISTS present)
        if(NOT name IN_LIST wanted)
            file(REMOVE "${dst}/${name}")
        endif()
    endforeach()
endfunction()

execute_process(
    COMMAND "${PYTHON}" "${DEPLOY}" --qt "${QT_PREFIX}" --cxx "${CXX}" --objdump "${OBJDUMP}"
            --exe "${CLIENT_STAGE}/runtime/bin/velmora.exe" --out "${STAGE}/runtime/bin"
    OUTPUT_QUIET
    RESULT_VARIABLE status)
if(status)
    message(FATAL_ERROR "Deploying the Windows client failed")
endif()

# Velmora's own licence (GPL-3.0-or-later) first; Qt is LGPL-3, which builds on GPL-3: both
# texts travel with the DLLs.
set(licenses "LICENSE.txt" "${LICENSE}" "THIRD-PARTY.txt" "${CREDITS}")
foreach(text LGPL-3 GPL-3)
    if(NOT EXISTS "/usr/share/common-licenses/${text}")
        message(FATAL_ERROR "/usr/share/common-licenses/${text} is missing (package base-files)")
    endif()
    list(APPEND licenses "${text}.txt" "/usr/share/common-licenses/${text}")
endforeach()
velmora_sync("${STAGE}/runtime/licenses" ${licenses})

# Pairs of a name and its source for the files of a folder matching a pattern.
function(velmora_files out dir pattern)
    set(pairs)
    if(dir AND IS_DIRECTORY "${dir}")
        file(GLOB found "${dir}/${pattern}")
        foreach(file IN LISTS found)
            get_filename_component(name "${file}" NAME)
            list(APPEND pairs "${name}" "${file}")
        endforeach()
    endif()
    set(${out} ${pairs} PARENT_SCOPE)
endfunction()

if(NOT APP)
    set(APP "${CLIENT_STAGE}/app")
endif()
velmora_files(archives "${APP}" "*.rcc")
if(NOT archives)
    message(FATAL_ERROR "No resource archive for the Windows payload in ${APP}")
endif()
velmora_sync("${STAGE}/app" ${archives})

velmora_files(tracks "${MUSIC}" "*.mp3")
velmora_sync("${STAGE}/music" ${tracks})
list(LENGTH tracks track_count)
math(EXPR track_count "${track_count} / 2")
message(STATUS "Windows payload staged in ${STAGE} (${track_count} music files)")
