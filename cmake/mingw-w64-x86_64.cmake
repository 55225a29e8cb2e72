# Cross-building for 64-bit Windows with Debian's MinGW-w64, posix-threads variant (the
# win32-threads one has no std::mutex). Used by make windows:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DTARVEX_WX_MSW_PREFIX=<what scripts/build-wx-msw.sh prints>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The cross-built wxWidgets lives outside the system root; the finders must look there too.
set(TARVEX_WX_MSW_PREFIX "" CACHE PATH "wxWidgets for Windows, as built by scripts/build-wx-msw.sh")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TARVEX_WX_MSW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(TARVEX_WX_MSW_PREFIX)
    set(wxWidgets_CONFIG_EXECUTABLE ${TARVEX_WX_MSW_PREFIX}/bin/wx-config CACHE FILEPATH "")
endif()

# Test programs run under Wine; tests/windows/wine-run.sh supplies the prefix and display.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh)
