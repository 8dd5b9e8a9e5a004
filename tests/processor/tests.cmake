# Test programs of tests/processor (pellora_add_test).
pellora_add_test(processor_tests
    ${CMAKE_CURRENT_LIST_DIR}/ProcessorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AllocationCounter.cpp)
