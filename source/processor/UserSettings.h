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

// The keys of the per-user settings; the store is case-sensitive, so every reader and writer spells them here.
namespace UserSettingKeys
{
    inline constexpr const char* visualization = "visualization";
    inline constexpr const char* uiScaling = "ui_scaling";
}

// The values of "visualization". Settings files already hold these integers, so they never change.
namespace Visualization
{
    enum Mode : int
    {
        spectrumInOut = 1,
        spectrumOut = 2,
        reductionSpectrum = 3, // offered by no footer item
        waveformInOut = 4,
        hideSignal = 5,
        hideAll = 6 // hides the gain view too
    };

    inline constexpr int defaultMode = waveformInOut;
}

// The settings store, one per process however many instances a host loads: the scale factor is process-wide,
// so every editor must read the value last chosen in any of them, and a store per instance would answer from
// its own stale copy of the file. The file is read when the store is first opened and written by the
// store's own timer, or when the last instance goes.
class UserSettings
{
public:
    juce::PropertiesFile* getUserSettings() { return store->getUserSettings(); }

private:
    struct Store : juce::ApplicationProperties
    {
        Store() { setStorageParameters (userSettingsOptions()); }
    };

    juce::SharedResourcePointer<Store> store;
};
