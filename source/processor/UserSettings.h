#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where and how the per-user display settings ("visualization", "ui_scaling") are stored: one XML file,
// Wendrel/Pellora2/Pellora2.settings under the user's application-data folder, written 3 s after a change.
inline juce::PropertiesFile::Options userSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Pellora2";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Wendrel")
                             .getChildFile ("Pellora2")
                             .getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
