# Display components: signal views, gain view, Spectral Focus strip (appended to PELLORA_SOURCES).
list(APPEND PELLORA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BandVisualizer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GainGraph.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GainVisualizer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiveWaveformComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SoloButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpectralFocusBand.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpectralFocusControls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpectrogramComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpectrogramWrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToggleTextButtonSolo.cpp)
