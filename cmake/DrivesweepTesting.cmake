# drivesweep_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
#
# One executable per test suite, each with its own output folder so that the
# files a suite writes beside itself (path.json, logs, move history) never meet
# those of another suite.
function(drivesweep_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    # A suite whose project library is not part of this build (the engine-only
    # sanitizer build has no widgets) is left out.
    foreach(lib ${T_LIBS})
        if(lib MATCHES "^drivesweep_" AND NOT TARGET ${lib})
            return()
        endif()
    endforeach()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
    set(outdir "${CMAKE_BINARY_DIR}/testbin/${name}")
    # Suites that reach into the main window's generated UI include ui_mainwindow.h.
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${outdir}"
        AUTOUIC_SEARCH_PATHS "${PROJECT_SOURCE_DIR}/ui/mainwindow;${PROJECT_SOURCE_DIR}/ui/pages;${PROJECT_SOURCE_DIR}/migration")
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY "${outdir}")
    set(env "QT_QPA_PLATFORM=offscreen" "WINEQT_QPA_PLATFORM=offscreen"
            "WINEQT_FORCE_STDERR_LOGGING=1" "QT_FORCE_STDERR_LOGGING=1"
            "DRIVESWEEP_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(COMMAND drivesweep_deploy_test)
        drivesweep_deploy_test(${name})
    endif()
endfunction()
