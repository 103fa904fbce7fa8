# Cross-builds for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread).
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake … (scripts/build-windows.sh)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

# Libraries and headers for the target only; programs (juceaide, help2man) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLLs beside the program: the C and C++ runtimes and winpthreads go into the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(ZLIB_USE_STATIC_LIBS ON)

# Where scripts/build-windows.sh installs what Debian lacks for the target (libpng, libjpeg,
# GoogleTest).
if(BRELLOMAT_MINGW_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${BRELLOMAT_MINGW_PREFIX})
endif()
