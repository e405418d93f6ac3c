# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, so
# that std::thread and std::mutex work). Libraries are found only in the prefix that
# scripts/windows-deps fills, never among the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRESK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRESK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRESK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRESK_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TRESK_MINGW_TRIPLE})
if(TRESK_WINDOWS_DEPS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TRESK_WINDOWS_DEPS_PREFIX})
endif()
# The C and C++ runtimes and winpthreads linked in: tresk.exe is copied into a program
# folder on its own, with no MinGW DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
