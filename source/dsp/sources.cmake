# Source files of source/dsp (appended to PELLORA_SOURCES).
set(PELLORA_DSP_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SpectralHistory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SampleFrameRing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RealFft.cpp
    ${CMAKE_CURRENT_LIST_DIR}/STFTWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/STFTAnalysis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/STFTSynthesis.cpp
    ${CMAKE_CURRENT_LIST_DIR}/STFTProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GainTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterProcessor.cpp)

# The audio path rounds every product before the sum that uses it (energies, overlap-add, the mask's
# mappings); with FMA enabled for the whole target the compiler would otherwise fuse them.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_source_files_properties(${PELLORA_DSP_SOURCES} PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
endif()

list(APPEND PELLORA_SOURCES ${PELLORA_DSP_SOURCES})
