# Test programs of tests/network (pellora_add_test).
pellora_add_test(network_tests
    ${CMAKE_CURRENT_LIST_DIR}/ConvLayerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GainNetworkTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResidualBlockTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WeightDecoderTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WeightTextTests.cpp)

# The reference normalisation in this test must round each product and sum as written, like the network's.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ResidualBlockTests.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
endif()
