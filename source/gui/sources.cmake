# Source files of source/gui (appended to PELLORA_SOURCES).
list(APPEND PELLORA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AboutSection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AboutWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ComboBoxWithLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeaderComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeaderControls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LevelMeterComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LevelMeters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OverlayComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PluginEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsFooter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TitleComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TitledToggleDrawableButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToggleDrawableButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WendrelKnob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WendrelLookandFeel.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/displays/sources.cmake)
