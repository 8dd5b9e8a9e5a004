# Display tests: headless (component snapshots, no window).
pellora_add_test(views_tests
    ${CMAKE_CURRENT_LIST_DIR}/BandSplitTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GainViewTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SignalViewContainerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpectralFocusTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpectrogramViewTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ViewsWithProcessorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformViewTests.cpp)
