# add_unit_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>]
#               [ENV <VAR=value...>] [GUI [SCREEN <WxHxD>]] [TIMEOUT <seconds>])
#
# One QtTest executable registered with ctest. Tests run with the UTF-8 locale codec,
# the offscreen platform, and a private HOME/XDG tree under the build folder so they
# never touch the user's files. GUI tests (label "gui") run under xvfb-run instead,
# on one screen of SCREEN (1280x1024x24 unless given).
#
# Tests labelled "tsan" run in the ThreadSanitizer stage of CI; the target
# tsan_tests builds just those (with what they depend on).
if(NOT TARGET tsan_tests)
    add_custom_target(tsan_tests)
endif()

function(add_unit_test)
    cmake_parse_arguments(T "GUI" "NAME;TIMEOUT;SCREEN" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE testsupport Qt5::Test ${T_LIBS})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

    set(home ${CMAKE_BINARY_DIR}/testhome/${T_NAME})
    set(env
        "HOME=${home}"
        "XDG_CONFIG_HOME=${home}/.config"
        "XDG_DATA_HOME=${home}/.local/share"
        "XDG_RUNTIME_DIR=${home}/run"
        "LC_ALL=C.UTF-8"
        "QT_LOGGING_TO_CONSOLE=1"
        "CORVANE_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        # An X11 session (Xvfb or none) whatever desktop runs the tests: the
        # Wayland tests make their own compositor.
        "XDG_SESSION_TYPE=x11"
        "WAYLAND_DISPLAY="
        # A session bus that is not there, so that nothing autolaunches one:
        # Qt's accessibility bridge asks for it at a window's first label, and
        # libdbus's autolaunch forks; under the sanitizers the child of a fork
        # taken while a browser thread holds the allocator's lock never ends,
        # and the window's constructor waits for it. Tests that need a session
        # bus start their own and point to it.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/run/no-session-bus"
        ${CORVANE_SANITIZER_ENV}
        ${T_ENV})
    set(labels ${T_LABELS})
    if("tsan" IN_LIST labels)
        add_dependencies(tsan_tests ${T_NAME})
    endif()
    if(T_GUI)
        list(APPEND labels gui)
        find_program(XVFB_RUN xvfb-run REQUIRED)
        if(NOT T_SCREEN)
            set(T_SCREEN 1280x1024x24)
        endif()
        add_test(NAME ${T_NAME}
                 COMMAND ${XVFB_RUN} -a -s "-screen 0 ${T_SCREEN}" $<TARGET_FILE:${T_NAME}>)
    else()
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    file(MAKE_DIRECTORY ${home}/run)
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "${env}"
        LABELS "${labels}"
        TIMEOUT ${T_TIMEOUT})
endfunction()
