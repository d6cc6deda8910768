# The Windows build (cross-compiled with the Qt mingw-w64 SDK): what each
# executable needs beside it to start, and the Wine runner CTest starts the
# test programs with.
include(Qt5MingwDeploy)

# Platform plugins for the desktop and for tests (offscreen), the GIF
# animations, icons, and the native widget style.
set(DRIVESWEEP_QT_PLUGINS
    QWindowsIntegrationPlugin QOffscreenIntegrationPlugin
    QGifPlugin QICOPlugin QJpegPlugin
    QWindowsVistaStylePlugin)

# Qt5 libraries a target links, directly or through the project's own
# libraries.
function(_drivesweep_qt_closure target out)
    set(pending ${target})
    set(seen)
    set(qt)
    while(pending)
        list(POP_FRONT pending item)
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        if(NOT TARGET ${item})
            continue()
        endif()
        if(item MATCHES "^Qt5::")
            list(APPEND qt ${item})
        endif()
        get_target_property(imported ${item} IMPORTED)
        set(links)
        if(NOT imported)
            get_target_property(direct ${item} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(iface ${item} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND links ${iface})
        endif()
        foreach(link IN LISTS links)
            # $<LINK_ONLY:Qt5::Core> and similar wrappers of static libraries.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(TARGET ${link})
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES qt)
    set(${out} ${qt} PARENT_SCOPE)
endfunction()

# Copies the Qt DLLs, the mingw runtime DLLs and the plugins beside the
# executable of <target>.
function(drivesweep_windows_deploy target)
    _drivesweep_qt_closure(${target} qt_libs)
    # Already linked through the project's libraries: naming them again
    # changes nothing in the link but lets the SDK's deploy step see them.
    set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES ${qt_libs})
    qt5_mingw_deploy(${target} PLUGINS ${DRIVESWEEP_QT_PLUGINS})
endfunction()

# Called by drivesweep_add_test for every test suite.
function(drivesweep_deploy_test target)
    drivesweep_windows_deploy(${target})
    # Offscreen Qt on Windows has no 96 DPI default of its own.
    set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT "WINEQT_FONT_DPI=96")
endfunction()

# Every test program runs on Wine in a throw-away prefix inside the build
# folder (see the runner for what it seals off).
set(DRIVESWEEP_WINE_STATE "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Wine state folder of the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/windows-wine-run.sh;${DRIVESWEEP_WINE_STATE}")
