# Test programs of tests/dsp (pellora_add_test).
pellora_add_test(dsp_tests
    ${CMAKE_CURRENT_LIST_DIR}/StftTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RealFftTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterProcessorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MaskShapingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GainTableTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FeedsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProcessorAudioTests.cpp)
