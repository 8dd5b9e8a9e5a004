/*
 * A self-deleting About dialog: its close button, Escape, and focus moving to the active top-level
 * window with the name checked below each destroy the object, so the editor holds it only through
 * a SafePointer.
 */
#include "AboutWindow.h"

AboutWindow::AboutWindow()
    : juce::DialogWindow ("About", juce::Colour (0xff141414), true, false, 1.0f)
{
}

void AboutWindow::focusLost (juce::Component::FocusChangeType)
{
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        if (active->getName().equalsIgnoreCase ("Pellora2"))
            delete this;
}

void AboutWindow::closeButtonPressed()
{
    delete this;
}

bool AboutWindow::escapeKeyPressed()
{
    delete this;
    return true;
}
