# Test programs of tests/gui (pellora_add_test).
pellora_add_test(gui_tests
    ${CMAKE_CURRENT_LIST_DIR}/GuiTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LookAndFeelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KnobTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControlsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FooterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeaderTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorTests.cpp)

# The same tests with an X display: the few that need one (alert window layout, display scale) run too.
find_program(PELLORA_XVFB_RUN xvfb-run)
if(PELLORA_XVFB_RUN)
    add_test(NAME gui_tests_xvfb
        COMMAND ${PELLORA_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:gui_tests>)
    set_tests_properties(gui_tests_xvfb PROPERTIES TIMEOUT 900)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/displays/tests.cmake)
