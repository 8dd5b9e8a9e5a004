#include "UIContext.h"

UIContext::UIContext()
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
    settings.setStorageParameters (options);

    inputEnergy = 0.0f;
    outputEnergy = 0.0f;
}

UIContext::~UIContext() = default;
