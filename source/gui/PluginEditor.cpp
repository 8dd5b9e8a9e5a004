/*
 * The plug-in editor stacks header, signal view, gain view, optional spectral-focus controls and
 * main knobs, with a footer pinned to the bottom and an overlay for the About window. Its height
 * follows two inputs: the user setting that hides views, heard through a change listener, and the
 * spectral-focus parameter, heard through a parameter attachment; both re-run updateEditorSize,
 * whose setSize leads to resized. The About window is a heap-allocated child tracked by a
 * SafePointer and removed by whichever closing path runs first.
 */
#include "PluginEditor.h"

#include "AboutSection.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "UserSettings.h"

namespace
{
constexpr int margin = 5;
constexpr int headerHeight = 49;
constexpr int gapBelowHeader = 3;
constexpr int gapAboveGainView = 5;
constexpr int gapAboveMainControls = 10;
constexpr int mainControlsHeight = 95;
constexpr int footerStripHeight = 19;
constexpr int aboutWidth = 200;
constexpr int aboutHeight = 160;

// The knobs whose component IDs map to host parameters, in lookup order.
const char* const knobParameterIDs[] = { ParameterIDs::sensitivity,       ParameterIDs::maxReduction,
                                         ParameterIDs::makeup,
                                         ParameterIDs::sensitivityBand1,  ParameterIDs::maxReductionBand1,
                                         ParameterIDs::sensitivityBand2,  ParameterIDs::maxReductionBand2,
                                         ParameterIDs::sensitivityBand3,  ParameterIDs::maxReductionBand3 };

// Dereferenced without a check: the spectral-focus parameter must exist in the parameter tree.
juce::RangedAudioParameter& spectralFocusParameter (UIContext& context)
{
    return *context.parameters->getParameter (ParameterIDs::spectralFocus);
}
} // namespace

PelloraAudioProcessorEditor::PelloraAudioProcessorEditor (PelloraAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      context (p.uiContext),
      mainControls (context),
      spectrogramWrapper (context),
      gainVisualizer (context),
      settingsFooter (context),
      headerComponent (context),
      spectralFocusControls (context),
      spectralFocusParameterAttachment (spectralFocusParameter (context),
                                        [this] (float value) { spectralFocusChanged (value); }, nullptr),
      overlay (aboutWindow)
{
    readVisualizationSetting();
    context.settings.getUserSettings()->addChangeListener (this);
    // A ParameterAttachment does not report the current value until sendInitialUpdate is called,
    // so the starting state is read here directly.
    spectralFocusOn = context.parameters->getRawParameterValue (ParameterIDs::spectralFocus)->load() != 0.0f;

    addAndMakeVisible (spectrogramWrapper);
    addAndMakeVisible (mainControls);
    addAndMakeVisible (settingsFooter);
    addAndMakeVisible (headerComponent);
    addAndMakeVisible (gainVisualizer);
    // Added hidden, then shown only if spectral focus is already on.
    addChildComponent (spectralFocusControls);
    spectralFocusControls.setVisible (spectralFocusOn);
    // Added after the other views, so when shown it lies over them and catches their clicks.
    addChildComponent (overlay);

    // setSize triggers resized, which lays out the children using the flags just read.
    updateEditorSize();

    // Last, so the header cannot be clicked before it has its callback.
    headerComponent.onClick = [this] { toggleAboutWindow(); };
}

PelloraAudioProcessorEditor::~PelloraAudioProcessorEditor()
{
    context.settings.getUserSettings()->removeChangeListener (this);

    // The window is a child, not a member: without this it would outlive the editor, detached and leaked.
    if (auto* window = aboutWindow.getComponent())
        delete window;
}

void PelloraAudioProcessorEditor::readVisualizationSetting()
{
    auto& userSettings = *context.settings.getUserSettings();
    const auto mode = userSettings.getIntValue (UserSettingKeys::visualization, Visualization::defaultMode);
    hideSignal = mode == Visualization::hideSignal;
    hideAll = mode == Visualization::hideAll;
}

void PelloraAudioProcessorEditor::updateEditorSize()
{
    // Spectral focus adds its strip below the views; hideAll removes both views and the gap
    // between them, hideSignal only the signal view.
    auto height = spectralFocusOn ? baseHeight + spectralFocusHeight : baseHeight;

    if (hideAll)
        height -= signalViewHeight + gapAboveGainView + gainViewHeight;
    else if (hideSignal)
        height -= signalViewHeight;

    setSize (editorWidth, height);
}

void PelloraAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff191919), w * 0.5f, h * 0.5f,
                                             juce::Colour (0xff050505), 0.0f, 0.0f, true));
    g.fillAll();
}

void PelloraAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (margin);

    headerComponent.setBounds (area.removeFromTop (headerHeight));
    area.removeFromTop (gapBelowHeader);

    // hideSignal hides only the signal view; hideAll hides both views.
    if (! hideSignal && ! hideAll)
    {
        spectrogramWrapper.setVisible (true);
        spectrogramWrapper.setBounds (area.removeFromTop (signalViewHeight));
    }
    else
    {
        spectrogramWrapper.setVisible (false);
    }

    if (! hideAll)
    {
        gainVisualizer.setVisible (true);
        area.removeFromTop (gapAboveGainView);
        gainVisualizer.setBounds (area.removeFromTop (gainViewHeight));
    }
    else
    {
        gainVisualizer.setVisible (false);
    }

    // No gap is reserved when spectral focus is off, so the knobs move up by the strip's height.
    if (spectralFocusOn)
        spectralFocusControls.setBounds (area.removeFromTop (spectralFocusHeight));

    area.removeFromTop (gapAboveMainControls);
    mainControls.setBounds (area.removeFromTop (mainControlsHeight));

    // Placed from the full bounds rather than the remaining area, so it stays at the bottom edge
    // whatever is shown above.
    settingsFooter.setBounds (getLocalBounds().removeFromBottom (footerStripHeight).reduced (1));
    // Full size, including the margins, so a click anywhere outside the About window closes it.
    overlay.setBounds (getLocalBounds());
}

// Hosts ask this for the parameter index behind a control; only knobs whose component ID is listed
// here map, anything else gives -1.
int PelloraAudioProcessorEditor::getControlParameterIndex (juce::Component& control)
{
    const auto& id = control.getComponentID();

    // Relies on Controls setting each knob's component ID to its parameter ID.
    for (const auto* parameterID : knobParameterIDs)
        if (id == parameterID)
            if (auto* parameter = context.parameters->getParameter (parameterID))
                return parameter->getParameterIndex();

    return -1;
}

// Any change to the user settings re-reads the visualisation mode and resizes the editor.
void PelloraAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    readVisualizationSetting();
    updateEditorSize();
}

void PelloraAudioProcessorEditor::spectralFocusChanged (float newValue)
{
    // Any non-zero value counts as on.
    spectralFocusOn = newValue != 0.0f;
    spectralFocusControls.setVisible (spectralFocusOn);
    updateEditorSize();
}

// A second press on the logo closes the open window instead of opening another.
void PelloraAudioProcessorEditor::toggleAboutWindow()
{
    if (auto* open = aboutWindow.getComponent())
    {
        delete open;
        overlay.setVisible (false);
        return;
    }

    // Raw new: the window becomes a child of the editor, and its own close paths, the overlay,
    // this toggle or the editor's destructor delete it.
    auto* window = new AboutWindow();
    window->setSize (aboutWidth, aboutHeight);
    window->setResizable (false, false);

    auto* section = new AboutSection (JucePlugin_VersionString);
    section->setSize (aboutWidth, aboutHeight);
    window->setContentOwned (section, true);
    window->setTitleBarHeight (0);
    window->setVisible (true);

    // Stored in a SafePointer, so the handle reads null once the window deletes itself.
    aboutWindow = window;

    // Centred in the editor: a 600 px wide editor puts the 200 px window at x = 200.
    window->setBounds ((int) ((getWidth() - aboutWidth) * 0.5), (int) ((getHeight() - aboutHeight) * 0.5),
                       aboutWidth, aboutHeight);
    window->setResizable (false, false);
    window->setUsingNativeTitleBar (false);
    window->setVisible (true);
    // Added after the overlay, so the window lies in front of it and clicks on it do not close it.
    addAndMakeVisible (window);

    overlay.setVisible (true);
}
