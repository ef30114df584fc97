# Cross-compiles for Windows x86-64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix)
# and runs what was built under wine, so that CTest runs the Windows test programs here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
# The posix thread model: std::thread and std::mutex work, through winpthread.
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that each .exe runs on its own.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# GCC does not align the stack to 32 bytes on Windows, so aligned spills of AVX
# vectors could fault; the assembler makes every such move an unaligned one.
set(CMAKE_CXX_FLAGS_INIT -Wa,-muse-unaligned-vector-move)

# A wine prefix of the build's own, created on first use; no debug chatter on stderr,
# and no offer to install .NET or a browser engine, which console programs never use.
find_program(MORVIK_WINE NAMES wine wine64)
if(MORVIK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
        ${MORVIK_WINE})
endif()
