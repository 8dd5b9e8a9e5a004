#include "UIContext.h"

#include "UserSettings.h"

UIContext::UIContext()
{
    settings.setStorageParameters (userSettingsOptions());

    inputEnergy = 0.0f;
    outputEnergy = 0.0f;
}

UIContext::~UIContext() = default;
