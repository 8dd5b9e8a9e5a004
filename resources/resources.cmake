# Files compiled into the plug-in by juce_add_binary_data (PelloraResources.h, namespace PelloraResources).
# Roboto-Regular.ttf comes from Debian's fonts-roboto-unhinted (Apache-2.0, Roboto-LICENSE.txt), Montserrat-Bold.ttf
# from the npm package @expo-google-fonts/montserrat (OFL, Montserrat-OFL.txt). The icons and the logo are drawn by
# scripts/make_gui_resources.py.
set(PELLORA_RESOURCE_FILES
    ${CMAKE_CURRENT_LIST_DIR}/Roboto-Regular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/Montserrat-Bold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/logo.png
    ${CMAKE_CURRENT_LIST_DIR}/bypass_off.svg
    ${CMAKE_CURRENT_LIST_DIR}/bypass_on.svg
    ${CMAKE_CURRENT_LIST_DIR}/noise_only_off.svg
    ${CMAKE_CURRENT_LIST_DIR}/noise_only_on.svg
    ${CMAKE_CURRENT_LIST_DIR}/spectral_focus_off.svg
    ${CMAKE_CURRENT_LIST_DIR}/spectral_focus_on.svg)
