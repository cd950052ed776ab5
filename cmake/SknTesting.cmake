# skn_add_test(NAME <name> SOURCES <file>... LIBRARIES <lib>... [QTEST | QT_GTEST])
# Declares the test executable <name> and registers it with CTest. GoogleTest executables are
# discovered case by case under the prefix "<name>."; QTEST runs a Qt Test executable as one
# test, its Q_OBJECT case class run through moc; QT_GTEST is a GoogleTest executable that needs
# a QApplication (tests/gui/TestMain.cpp). Only QTEST targets run moc: a test of another kind
# that declares a Q_OBJECT class sets AUTOMOC ON itself.
# Anything Qt runs on the offscreen platform.
function(skn_add_test)
    cmake_parse_arguments(ARG "QTEST;QT_GTEST" "NAME" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES})
    if(ARG_QTEST)
        # A Qt Test case is a Q_OBJECT class: moc it.
        set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC ON)
        target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test)
        add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
        set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    elseif(ARG_QT_GTEST)
        target_sources(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/gui/TestMain.cpp)
        target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test GTest::gtest)
        gtest_discover_tests(${ARG_NAME} TEST_PREFIX "${ARG_NAME}."
                             PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    else()
        target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest_main)
        gtest_discover_tests(${ARG_NAME} TEST_PREFIX "${ARG_NAME}.")
    endif()
endfunction()
