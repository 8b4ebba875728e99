# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end tests: the real setup program under Wine, one prefix per test run, shared by
# the cases (each case has its own install folder and environment).
get_property(windows_bin GLOBAL PROPERTY VELMORA_SETUP_WINDOWS_BIN)
get_property(windows_dir GLOBAL PROPERTY VELMORA_SETUP_WINDOWS_DIR)
find_program(VELMORA_WINE wine)
find_program(VELMORA_WINESERVER wineserver)
set(VELMORA_PYTHON /usr/bin/python3)
if(NOT windows_bin OR NOT VELMORA_WINE OR NOT VELMORA_WINESERVER OR NOT EXISTS "${VELMORA_PYTHON}")
    message(STATUS "Windows setup program or Wine missing: the setup tests under Wine are skipped")
    return()
endif()

set(driver "${CMAKE_CURRENT_LIST_DIR}/setup_wine.py")
set(work "${CMAKE_CURRENT_BINARY_DIR}/wine")
set(driver_args --work "${work}" --bin "${windows_bin}" --build "${windows_dir}"
                --wine "${VELMORA_WINE}" --wineserver "${VELMORA_WINESERVER}")

add_test(NAME setup_wine_prefix COMMAND "${VELMORA_PYTHON}" "${driver}" ${driver_args} prefix)
set_tests_properties(setup_wine_prefix PROPERTIES FIXTURES_SETUP setup_wine LABELS setup TIMEOUT 120)
add_test(NAME setup_wine_finish COMMAND "${VELMORA_PYTHON}" "${driver}" ${driver_args} finish)
set_tests_properties(setup_wine_finish PROPERTIES FIXTURES_CLEANUP setup_wine LABELS setup TIMEOUT 60)

execute_process(COMMAND "${VELMORA_PYTHON}" "${driver}" --list OUTPUT_VARIABLE cases
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${driver}")
string(REPLACE "\n" ";" cases "${cases}")
foreach(case IN LISTS cases)
    add_test(NAME setup_wine_${case} COMMAND "${VELMORA_PYTHON}" "${driver}" ${driver_args} case ${case})
    set_tests_properties(setup_wine_${case} PROPERTIES FIXTURES_REQUIRED setup_wine LABELS setup
                                                       TIMEOUT 90)
endforeach()
