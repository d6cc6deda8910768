# Cross build of the plain Win32 uninstaller (and its libcurl) for 32-bit
# Windows with Debian's mingw-w64, posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_mingw_triplet i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_mingw_triplet}-gcc-posix ${_mingw_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw_triplet}-g++-posix ${_mingw_triplet}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_mingw_triplet}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${_mingw_triplet}-gcc-ar-posix ${_mingw_triplet}-ar)
find_program(CMAKE_RANLIB NAMES ${_mingw_triplet}-gcc-ranlib-posix ${_mingw_triplet}-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program must run alone on a bare Windows: no libgcc/libstdc++/winpthread DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
