# Test programs of tests/dsp (pellora_add_test).
pellora_add_test(dsp_tests
    ${CMAKE_CURRENT_LIST_DIR}/StftTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RealFftTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterProcessorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MaskShapingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GainTableTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FeedsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessorAudioTest.cpp)
