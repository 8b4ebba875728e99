# Packs a .qrc tree into a binary resource archive that depends only on the files' content:
#   cmake -DRCC=rcc -DQRC=tree/velmora.qrc -DOUT=velmora.rcc -DEPOCH=seconds -P PackResources.cmake
# rcc stores each file's modification time; SOURCE_DATE_EPOCH makes it store EPOCH instead,
# so two builds of one commit give the same bytes.
foreach(var RCC QRC OUT EPOCH)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "PackResources.cmake needs -D${var}=...")
    endif()
endforeach()
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
execute_process(COMMAND "${RCC}" --binary --no-compress -o "${OUT}" "${QRC}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "rcc failed on ${QRC}: ${status}")
endif()
