# Cross build of drivesweep for 32-bit Windows against the Qt 5.15 mingw-w64
# SDK. The SDK prefix comes from, in this order: the cache variable
# DRIVESWEEP_QT5_MINGW, the environment variable of the same name, or
# scripts/qt5-mingw-sdk.sh, which unpacks the SDK from ../shared/qt5-mingw32
# into a cache folder once and prints where.
if(NOT DRIVESWEEP_QT5_MINGW)
    if(DEFINED ENV{DRIVESWEEP_QT5_MINGW} AND NOT "$ENV{DRIVESWEEP_QT5_MINGW}" STREQUAL "")
        set(DRIVESWEEP_QT5_MINGW "$ENV{DRIVESWEEP_QT5_MINGW}")
    else()
        get_filename_component(_drivesweep_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
        execute_process(COMMAND "${_drivesweep_root}/scripts/qt5-mingw-sdk.sh"
            OUTPUT_VARIABLE _drivesweep_sdk_out RESULT_VARIABLE _drivesweep_sdk_rc)
        if(NOT _drivesweep_sdk_rc EQUAL 0)
            message(FATAL_ERROR "scripts/qt5-mingw-sdk.sh failed (${_drivesweep_sdk_rc}): no Qt SDK for mingw")
        endif()
        string(STRIP "${_drivesweep_sdk_out}" _drivesweep_sdk_out)
        string(REGEX REPLACE ".*\n" "" DRIVESWEEP_QT5_MINGW "${_drivesweep_sdk_out}")
    endif()
    set(DRIVESWEEP_QT5_MINGW "${DRIVESWEEP_QT5_MINGW}" CACHE PATH "Prefix of the unpacked Qt 5 mingw-w64 SDK")
endif()
# try_compile projects load this file again without the cache.
set(ENV{DRIVESWEEP_QT5_MINGW} "${DRIVESWEEP_QT5_MINGW}")

set(_drivesweep_sdk_toolchain "${DRIVESWEEP_QT5_MINGW}/cmake/toolchain-i686-w64-mingw32-posix.cmake")
if(NOT EXISTS "${_drivesweep_sdk_toolchain}")
    message(FATAL_ERROR "No Qt mingw SDK in DRIVESWEEP_QT5_MINGW='${DRIVESWEEP_QT5_MINGW}' "
        "(run scripts/qt5-mingw-sdk.sh and pass the prefix it prints)")
endif()
set(QT5_MINGW_PREFIX "${DRIVESWEEP_QT5_MINGW}")
# The project sets its own Wine runner for the tests.
set(CMAKE_CROSSCOMPILING_EMULATOR "")
include("${_drivesweep_sdk_toolchain}")
