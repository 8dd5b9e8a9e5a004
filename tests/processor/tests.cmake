# Test programs of tests/processor (pellora_add_test).
pellora_add_test(processor_tests
    ${CMAKE_CURRENT_LIST_DIR}/ProcessorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AllocationCounter.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
target_include_directories(processor_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
