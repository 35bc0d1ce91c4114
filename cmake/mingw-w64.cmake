# Cross-building the Windows program with Debian's mingw-w64 (posix threads).
# wxWidgets for Windows comes from scripts/windows-toolkit.sh: pass its
# wx-config as -DwxWidgets_CONFIG_EXECUTABLE=<prefix>/bin/wx-config.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# The toolkit's prefix holds zlib and libpng too.
if(wxWidgets_CONFIG_EXECUTABLE)
    get_filename_component(dazod8o_win_prefix "${wxWidgets_CONFIG_EXECUTABLE}" DIRECTORY)
    get_filename_component(dazod8o_win_prefix "${dazod8o_win_prefix}" DIRECTORY)
    list(APPEND CMAKE_FIND_ROOT_PATH "${dazod8o_win_prefix}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
