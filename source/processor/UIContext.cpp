#include "UIContext.h"

UIContext::UIContext()
{
    inputEnergy = 0.0f;
    outputEnergy = 0.0f;
}

UIContext::~UIContext() = default;
