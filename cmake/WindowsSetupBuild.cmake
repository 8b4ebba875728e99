# SPDX-License-Identifier: GPL-3.0-or-later
# The setup program's own cross build (setup/windows) as an external project, fed a payload
# staging folder. Used for the test tools' build and for the real setup program's build.
include(ExternalProject)

# velmora_add_windows_setup(NAME BINARY_DIR dir STAGE dir TEST_TOOLS ON|OFF
#                           [BUILD_TARGET target] [DEPENDS targets...])
function(velmora_add_windows_setup name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BINARY_DIR;STAGE;TEST_TOOLS;BUILD_TARGET" "DEPENDS")
    set(build_command)
    if(arg_BUILD_TARGET)
        set(build_command BUILD_COMMAND "${CMAKE_COMMAND}" --build "${arg_BINARY_DIR}"
                                        --target "${arg_BUILD_TARGET}")
    endif()
    ExternalProject_Add(${name}
        SOURCE_DIR "${PROJECT_SOURCE_DIR}/setup/windows"
        BINARY_DIR "${arg_BINARY_DIR}"
        CMAKE_ARGS
            "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake"
            -DCMAKE_BUILD_TYPE=Release
            "-DVELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DVELMORA_WERROR=${VELMORA_WERROR}"
            "-DVELMORA_PAYLOAD_TOOL=$<TARGET_FILE:velmora-payload>"
            "-DVELMORA_TEST_PAYLOAD_TOOL=$<TARGET_FILE:velmora-test-payload>"
            "-DVELMORA_PAYLOAD_STAGE=${arg_STAGE}"
            "-DVELMORA_SETUP_TEST_TOOLS=${arg_TEST_TOOLS}"
        ${build_command}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        DEPENDS velmora-payload velmora-test-payload ${arg_DEPENDS})
endfunction()
