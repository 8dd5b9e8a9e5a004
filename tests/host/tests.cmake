# Test programs that load the built bundle through a real host.
set(PELLORA_BUNDLE_PATH ${CMAKE_BINARY_DIR}/Pellora2_artefacts/Release/VST3/Pellora2.vst3)

add_executable(host_tests
    ${CMAKE_CURRENT_LIST_DIR}/HostTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
pellora_link_compiled_juce(host_tests pellora_hosting)
target_link_libraries(host_tests PRIVATE GTest::gtest GTest::gtest_main)
target_include_directories(host_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(host_tests PRIVATE PELLORA_BUNDLE_PATH="${PELLORA_BUNDLE_PATH}")
add_dependencies(host_tests Pellora2_VST3)
add_test(NAME host_tests COMMAND host_tests)
set_tests_properties(host_tests PROPERTIES TIMEOUT 600)
