/*
 * Declares the editor, which holds every view of the plug-in as a member: the main controls,
 * spectrogram, gain view, header, settings footer, spectral focus controls and overlay, plus a
 * weak pointer to an About window. It listens to a change broadcaster and keeps a parameter
 * attachment for spectral focus. The constants give the fixed width and the per-view heights in
 * pixels.
 */
#pragma once

#include "AboutWindow.h"
#include "Controls.h"
#include "GainVisualizer.h"
#include "HeaderComponent.h"
#include "OverlayComponent.h"
#include "SettingsFooter.h"
#include "SpectralFocusControls.h"
#include "SpectrogramWrapper.h"
#include "UIContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A forward declaration is enough here because the editor holds the processor only by reference.
class PelloraAudioProcessor;

// The plug-in's editor: every view stacked in a window 650 pixels wide whose height follows the
// "spectralfocus" parameter and the "visualization" user setting.
class PelloraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::ChangeListener
{
public:
    static constexpr int editorWidth = 650;
    static constexpr int baseHeight = 515;
    static constexpr int spectralFocusHeight = 68;
    static constexpr int signalViewHeight = 165;
    static constexpr int gainViewHeight = 160;

    explicit PelloraAudioProcessorEditor (PelloraAudioProcessor&);
    ~PelloraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Hosts call this override to learn which parameter, if any, a component under the mouse
    // controls.
    int getControlParameterIndex (juce::Component&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The header's click: opens the About window, or closes the one that is open.
    void toggleAboutWindow();

    // Members are built in declaration order, so the processor and context references are bound
    // before any view declared after them is constructed.
    PelloraAudioProcessor& audioProcessor;
    UIContext& context;
    Controls mainControls;
    SpectrogramWrapper spectrogramWrapper;
    GainVisualizer gainVisualizer;
    SettingsFooter settingsFooter;
    HeaderComponent headerComponent;
    SpectralFocusControls spectralFocusControls;
    juce::ParameterAttachment spectralFocusParameterAttachment;
    // A SafePointer turns null by itself once the About window component is deleted, so a deleted
    // window never leaves a stale pointer here.
    juce::Component::SafePointer<AboutWindow> aboutWindow;
    OverlayComponent overlay;
    bool spectralFocusOn = false;
    bool hideSignal = false;
    bool hideAll = false;

private:
    void spectralFocusChanged (float newValue);
    void readVisualizationSetting();
    void updateEditorSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelloraAudioProcessorEditor)
};
