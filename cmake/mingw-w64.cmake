# Cross-compiles for Windows x86-64 with Debian's mingw-w64 (POSIX threads variant).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake [-DVELMORA_MINGW_PREFIXES="/opt/qt;..."]
# VELMORA_MINGW_PREFIXES (or the environment variable of that name, ";"-separated) adds
# prefixes holding Windows libraries, such as a Qt for mingw, to the search roots.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${VELMORA_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${VELMORA_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres REQUIRED)

if(NOT DEFINED VELMORA_MINGW_PREFIXES AND DEFINED ENV{VELMORA_MINGW_PREFIXES})
    set(VELMORA_MINGW_PREFIXES "$ENV{VELMORA_MINGW_PREFIXES}")
endif()
# try_compile projects read this file again; hand them the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_MINGW_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLE} ${VELMORA_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The linker would stamp every executable and DLL with the time of the build: without the
# stamp, two builds of one commit give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
