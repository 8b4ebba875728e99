# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows client, cross-built with mingw-w64 against a Qt for Windows, deployed into a
# staging folder (music/, app/, runtime/) and packed into the real Velmora-Setup-1.0.exe.
#
# VELMORA_QT_WIN (cache variable, else the environment variable of that name) names the Qt:
# an unpacked mingw-w64 prefix, or a .tar.xz of one, unpacked into the build folder once.
# Without it the Windows client is skipped with a message. Everything lands in
# <build>/windows/: qt/ (the unpacked prefix), client/ (the cross build), stage/ (the
# payload's folders) and setup/bin/Velmora-Setup-1.0.exe.
if(WIN32 OR CMAKE_CROSSCOMPILING)
    return() # this is the cross build itself
endif()

set(VELMORA_QT_WIN "" CACHE STRING
    "Qt for Windows built with mingw-w64 (a prefix or a .tar.xz of one); empty: the VELMORA_QT_WIN environment variable")
set(VELMORA_WINDOWS_MUSIC "" CACHE PATH
    "Folder of MP3 files for the Windows payload's music/ (default: what the sound pipeline stages)")
set(VELMORA_QT_HOST_PATH "/usr" CACHE PATH "Host Qt the Windows build takes moc, rcc and uic from")
get_filename_component(velmora_host_cmake_dir "${Qt6_DIR}/.." ABSOLUTE)
set(VELMORA_QT_HOST_PATH_CMAKE_DIR "${velmora_host_cmake_dir}" CACHE PATH
    "The host Qt's CMake package folder")

set(qt_win "${VELMORA_QT_WIN}")
if(NOT qt_win)
    set(qt_win "$ENV{VELMORA_QT_WIN}")
endif()
if(NOT qt_win)
    message(STATUS "Windows client: skipped: no Qt for Windows given (set VELMORA_QT_WIN to a "
                   "mingw-w64 Qt prefix or a .tar.xz of one; tools/windows/build-qt makes one)")
    return()
endif()

find_program(VELMORA_MINGW_GXX x86_64-w64-mingw32-g++-posix)
find_program(VELMORA_MINGW_OBJDUMP x86_64-w64-mingw32-objdump)
set(VELMORA_DEPLOY_PYTHON /usr/bin/python3)
if(NOT VELMORA_MINGW_GXX OR NOT VELMORA_MINGW_OBJDUMP OR NOT EXISTS "${VELMORA_DEPLOY_PYTHON}")
    message(STATUS "Windows client: skipped: mingw-w64 (g++-mingw-w64-x86-64) or python3 is missing")
    return()
endif()

set(win_dir "${CMAKE_BINARY_DIR}/windows")

# A prefix is the folder holding lib/cmake/Qt6/qt.toolchain.cmake: the given folder or one
# folder inside it (as a tarball unpacks).
function(velmora_find_qt_prefix root out)
    file(GLOB inner LIST_DIRECTORIES true "${root}/*")
    foreach(dir IN ITEMS "${root}" ${inner})
        if(EXISTS "${dir}/lib/cmake/Qt6/qt.toolchain.cmake" AND IS_DIRECTORY "${dir}/plugins")
            set(${out} "${dir}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

get_filename_component(qt_win "${qt_win}" ABSOLUTE)
if(IS_DIRECTORY "${qt_win}")
    velmora_find_qt_prefix("${qt_win}" qt_prefix)
elseif(EXISTS "${qt_win}")
    # Unpacked once; again only when another or a changed archive is given.
    file(SIZE "${qt_win}" archive_size)
    file(TIMESTAMP "${qt_win}" archive_time "%s" UTC)
    set(want "${qt_win} ${archive_size} ${archive_time}")
    set(unpacked "${win_dir}/qt")
    set(stamp "${unpacked}/.unpacked-from")
    set(have "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" have)
    endif()
    if(NOT have STREQUAL want)
        # Unpacked beside its place and renamed into it whole, stamp included, so that an
        # unpacking cut short is never taken for a prefix.
        message(STATUS "Windows client: unpacking ${qt_win}")
        set(partial "${unpacked}.partial")
        file(REMOVE_RECURSE "${partial}")
        file(ARCHIVE_EXTRACT INPUT "${qt_win}" DESTINATION "${partial}")
        file(WRITE "${partial}/.unpacked-from" "${want}")
        file(REMOVE_RECURSE "${unpacked}")
        file(RENAME "${partial}" "${unpacked}")
    endif()
    velmora_find_qt_prefix("${unpacked}" qt_prefix)
else()
    message(FATAL_ERROR "VELMORA_QT_WIN=${qt_win} is neither a folder nor a file")
endif()
if(NOT qt_prefix)
    message(FATAL_ERROR "VELMORA_QT_WIN=${qt_win} holds no Qt prefix (lib/cmake/Qt6/qt.toolchain.cmake)")
endif()
message(STATUS "Windows client: Qt for Windows at ${qt_prefix}")
# The Windows platform layer's compile check uses the same prefix instead of unpacking another.
set_property(GLOBAL PROPERTY VELMORA_QT_WIN_PREFIX "${qt_prefix}")

include(ExternalProject)

# The client, cross-compiled from this same source tree with the project's own settings.
set(client_dir "${win_dir}/client")
set(stage_dir "${win_dir}/stage")
# The sound content is the same on both systems: the cross build makes no sound tree of its own
# (two pipelines at once would only do the same work twice) and its payload takes this build's
# resource archive and, unless other music is given, this build's music.
get_property(host_archive GLOBAL PROPERTY VELMORA_RESOURCE_ARCHIVE)
get_property(host_music GLOBAL PROPERTY VELMORA_MUSIC_DIR)
get_filename_component(host_app_dir "${host_archive}" DIRECTORY)
set(music_dir "${VELMORA_WINDOWS_MUSIC}")
if(NOT music_dir)
    set(music_dir "${host_music}")
endif()
# The deployment configuration is the same as this build's.
set(deployment_args)
foreach(var VELMORA_SERVER_PRIMARY VELMORA_SERVER_FALLBACK VELMORA_SITE_URL VELMORA_SITE_NAME
            VELMORA_GIFT_BASE)
    if(DEFINED ${var})
        list(APPEND deployment_args "-D${var}=${${var}}")
    endif()
endforeach()
ExternalProject_Add(velmora_client_windows
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${client_dir}"
    CMAKE_ARGS
        -DCMAKE_BUILD_TYPE=Release
        "-DCMAKE_TOOLCHAIN_FILE=${qt_prefix}/lib/cmake/Qt6/qt.toolchain.cmake"
        "-DQT_CHAINLOAD_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake"
        "-DVELMORA_MINGW_PREFIXES=${qt_prefix}"
        "-DQT_HOST_PATH=${VELMORA_QT_HOST_PATH}"
        "-DQT_HOST_PATH_CMAKE_DIR=${VELMORA_QT_HOST_PATH_CMAKE_DIR}"
        "-DVELMORA_WERROR=${VELMORA_WERROR}"
        -DVELMORA_SANITIZE=OFF
        -DVELMORA_BUILD_TESTS=OFF
        -DVELMORA_BUILD_BENCH=OFF
        -DVELMORA_BUILD_SETUP=OFF
        -DVELMORA_BUILD_SERVER=OFF
        -DVELMORA_HOST_SOUND=ON
        ${deployment_args}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${client_dir}" --target velmora
    # The payload's folders: the program with exactly the DLLs and plugins it imports, its
    # resource archive, the music and the credits of what the runtime carries.
    INSTALL_COMMAND "${CMAKE_COMMAND}"
        "-DPYTHON=${VELMORA_DEPLOY_PYTHON}"
        "-DDEPLOY=${PROJECT_SOURCE_DIR}/tools/windows/deploy"
        "-DCREDITS=${PROJECT_SOURCE_DIR}/tools/windows/THIRD-PARTY.txt"
        "-DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE"
        "-DQT_PREFIX=${qt_prefix}"
        "-DCXX=${VELMORA_MINGW_GXX}"
        "-DOBJDUMP=${VELMORA_MINGW_OBJDUMP}"
        "-DCLIENT_STAGE=${client_dir}/stage"
        "-DAPP=${host_app_dir}"
        "-DMUSIC=${music_dir}"
        "-DSTAGE=${stage_dir}"
        -P "${CMAKE_CURRENT_LIST_DIR}/WindowsStage.cmake"
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
# Only the staging waits for this build's sound tree; the cross build's compiling does not.
ExternalProject_Add_StepDependencies(velmora_client_windows install velmora_resources)

set_property(GLOBAL PROPERTY VELMORA_WINDOWS_STAGE "${stage_dir}")

if(NOT TARGET velmora-payload)
    message(STATUS "Windows client: the setup program is not built (VELMORA_BUILD_SETUP is off)")
    return()
endif()
find_file(VELMORA_MINGW_ZLIB_HEADER zlib.h PATHS /usr/x86_64-w64-mingw32/include NO_DEFAULT_PATH)
if(NOT VELMORA_MINGW_ZLIB_HEADER)
    message(STATUS "Windows client: the setup program is not built (libz-mingw-w64-dev is missing)")
    return()
endif()

# The real setup program: the setup program's own cross build, fed the staging folder.
set(setup_dir "${win_dir}/setup")
include(WindowsSetupBuild)
velmora_add_windows_setup(velmora_setup_real BINARY_DIR "${setup_dir}" STAGE "${stage_dir}"
                          TEST_TOOLS OFF BUILD_TARGET velmora_setup DEPENDS velmora_client_windows)

# scripts/build-windows builds this one target.
add_custom_target(velmora_windows DEPENDS velmora_setup_real)

set_property(GLOBAL PROPERTY VELMORA_WINDOWS_SETUP "${setup_dir}/bin/Velmora-Setup-1.0.exe")
set_property(GLOBAL PROPERTY VELMORA_WINDOWS_PAYLOAD "${setup_dir}/payload/payload.zip")
