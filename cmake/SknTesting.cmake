# Every test runs under tests/harness/fresh_home.sh, with HOME and the XDG folders in a fresh
# folder under the build tree, and has a TIMEOUT: SKN_TEST_TIMEOUT seconds unless it names its
# own. Register tests only through skn_add_test and skn_add_command_test: the test
# "tests_have_timeout_and_home" fails on any that bypasses them.
set(SKN_TEST_TIMEOUT 120 CACHE STRING "Seconds a test may run unless it names its own limit")
set(skn_test_launcher_script ${PROJECT_SOURCE_DIR}/tests/harness/fresh_home.sh)
set(skn_test_launcher sh ${skn_test_launcher_script} ${PROJECT_BINARY_DIR}/test-homes)

# skn_add_test(NAME <name> SOURCES <file>... LIBRARIES <lib>... [QT_GTEST])
# Declares the GoogleTest executable <name> and registers it with CTest, its cases discovered
# one by one under the prefix "<name>.". QT_GTEST is one that needs a QApplication
# (tests/gui/TestMain.cpp); it may use Qt's event helpers (QTest::keyClick...), not its test
# framework. A test that declares a Q_OBJECT class sets AUTOMOC ON itself.
# Anything Qt runs on the offscreen platform.
function(skn_add_test)
    cmake_parse_arguments(ARG "QT_GTEST" "NAME" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES})
    # gtest_discover_tests runs the cases, and lists them, through the target's emulator.
    set_target_properties(${ARG_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${skn_test_launcher}")
    # Listing the cases is part of the build, which may share the machine with a test run.
    set(discovery DISCOVERY_TIMEOUT 60)
    if(ARG_QT_GTEST)
        target_sources(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/gui/TestMain.cpp)
        target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test GTest::gtest)
        gtest_discover_tests(${ARG_NAME} TEST_PREFIX "${ARG_NAME}." ${discovery}
                             PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                        TIMEOUT ${SKN_TEST_TIMEOUT})
    else()
        target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest_main)
        gtest_discover_tests(${ARG_NAME} TEST_PREFIX "${ARG_NAME}." ${discovery}
                             PROPERTIES TIMEOUT ${SKN_TEST_TIMEOUT})
    endif()
endfunction()

# skn_add_command_test(NAME <name> COMMAND <program> [<argument>...] [TIMEOUT <seconds>])
# Registers a test that runs a command: a program or script, or an executable target named
# first, as add_test would take it.
function(skn_add_command_test)
    cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "COMMAND" ${ARGN})
    list(POP_FRONT ARG_COMMAND program)
    # add_test maps a target's name to its file only when the name comes first.
    if(TARGET ${program})
        set(program $<TARGET_FILE:${program}>)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${SKN_TEST_TIMEOUT})
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${skn_test_launcher} ${program} ${ARG_COMMAND})
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
