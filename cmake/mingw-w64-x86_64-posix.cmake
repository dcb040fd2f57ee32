# Cross-build for 64-bit Windows with Debian's MinGW-w64 compiler (posix thread model,
# needed for std::thread). TALLYPORT_WINDOWS_DEPS names the folder holding the libraries
# built for Windows; it is searched before the compiler's own sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TALLYPORT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALLYPORT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALLYPORT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALLYPORT_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TALLYPORT_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TALLYPORT_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TALLYPORT_WINDOWS_DEPS AND DEFINED ENV{TALLYPORT_WINDOWS_DEPS})
  set(TALLYPORT_WINDOWS_DEPS $ENV{TALLYPORT_WINDOWS_DEPS})
endif()
# try_compile projects see the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALLYPORT_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${TALLYPORT_WINDOWS_DEPS} /usr/${TALLYPORT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries first: the sysroot's import libraries (libz.dll.a) would otherwise win.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

if(TALLYPORT_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${TALLYPORT_WINDOWS_DEPS}/lib/pkgconfig:${TALLYPORT_WINDOWS_DEPS}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
