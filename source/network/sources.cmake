# Source files of source/network (appended to PELLORA_SOURCES).
set(PELLORA_NETWORK_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConvLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConvStage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GainNetwork.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayerNorm.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResidualBlock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WeightDecoder.cpp)

# Written by training/export_weights.py: 16.5 MB of base64 in 13 files of about 1.3 MB each.
set(PELLORA_NETWORK_WEIGHT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/weights/WeightTextIndex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/weights/WeightTextsFront.cpp)
foreach(block 00 01 02 03 04 05 06 07 08 09 10 11)
    list(APPEND PELLORA_NETWORK_WEIGHT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/weights/WeightTextsBlock${block}.cpp)
endforeach()

# The layer normalisation's sums must be rounded term by term as written; a contracted multiply-add
# would change the variance's last bits. Eigen's kernels use explicit FMA instructions either way.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_source_files_properties(${PELLORA_NETWORK_SOURCES} PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
endif()

# Each text is one string literal of up to 1 MB; GCC and Clang take that, and -Wpedantic would only
# quote the 64 KB minimum that ISO asks every compiler to support.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_source_files_properties(${PELLORA_NETWORK_WEIGHT_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")
endif()

list(APPEND PELLORA_SOURCES ${PELLORA_NETWORK_SOURCES} ${PELLORA_NETWORK_WEIGHT_SOURCES})
