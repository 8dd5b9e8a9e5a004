# Source files of source/processor (appended to PELLORA_SOURCES).
list(APPEND PELLORA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Parameters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SafeInput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StateBlob.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/uicontext.cmake)
