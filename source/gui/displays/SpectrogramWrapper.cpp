/*
 * Owns three spectrograms and a waveform view and switches between them from the per-user
 * "visualization" setting. It listens to the settings file, so a change of mode shows the matching
 * views, clears their images and the three spectrum FIFOs, and lays the views out again. The timer
 * then drains only the feeds of the visible mode: FIFO frames become spectrogram columns, and the
 * waveform reads its rings on every tick.
 */
#include "SpectrogramWrapper.h"

namespace
{
// Uses the first slot's size as the length of every frame; a FIFO with no slots gives 0.
size_t slotLength (const FrameFifo& fifo) noexcept
{
    return fifo.slots.empty() ? 0 : fifo.slots.front().size();
}
} // namespace

SpectrogramWrapper::SpectrogramWrapper (UIContext& contextToUse)
    : context (contextToUse)
{
    // Each view keeps a pointer to its feed, which drainInto reads on every tick.
    inputSpectrogram.sourceFifo = &context.inputSpectrum;
    outputSpectrogram.sourceFifo = &context.outputSpectrum;
    reductionSpectrogram.sourceFifo = &context.reductionSpectrum;

    // May size a frame to 0 if the FIFO has no slots yet; drainInto resizes it later.
    for (auto* view : { &inputSpectrogram, &outputSpectrogram, &reductionSpectrogram })
        view->frame.resize (slotLength (*view->sourceFifo));

    waveform.inputRing = &context.inputWaveform;
    waveform.outputRing = &context.outputWaveform;

    addAndMakeVisible (inputSpectrogram);
    addAndMakeVisible (outputSpectrogram);
    addAndMakeVisible (reductionSpectrogram);
    addAndMakeVisible (waveform);

    // Without a user settings file no listener is added and the mode stays at its default.
    if (auto* userSettings = context.settings.getUserSettings())
        userSettings->addChangeListener (this);

    applyVisualizationMode();
    waveform.updateSampleRate (context);

    // Started in every mode; in the two hiding modes the ticks do nothing until the next mode change stops it.
    startTimer (timerIntervalMs);
}

SpectrogramWrapper::~SpectrogramWrapper()
{
    if (auto* userSettings = context.settings.getUserSettings())
        userSettings->removeChangeListener (this);
}

// Draws nothing itself; the child views cover everything that is shown.
void SpectrogramWrapper::paint (juce::Graphics&)
{
}

void SpectrogramWrapper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The file broadcasts a change of any key: a new UI scale alone must not wipe what the views have drawn.
    if (storedMode() != mode)
        applyVisualizationMode();
}

// Falls back to defaultMode when there is no settings file or the key is absent.
int SpectrogramWrapper::storedMode()
{
    auto* userSettings = context.settings.getUserSettings();
    return userSettings != nullptr ? userSettings->getIntValue (UserSettingKeys::visualization, defaultMode)
                                   : defaultMode;
}

void SpectrogramWrapper::applyVisualizationMode()
{
    mode = storedMode();

    const auto show = [this] (bool input, bool output, bool reduction, bool wave)
    {
        inputSpectrogram.setVisible (input);
        outputSpectrogram.setVisible (output);
        reductionSpectrogram.setVisible (reduction);
        waveform.setVisible (wave);
        // Restarts the timer, which is needed when the previous mode stopped it.
        startTimer (timerIntervalMs);
    };

    switch (mode)
    {
        case Visualization::spectrumInOut: show (true, true, false, false); break;
        case Visualization::spectrumOut: show (false, true, false, false); break;
        case Visualization::reductionSpectrum: show (false, false, true, false); break;
        case Visualization::waveformInOut:
            show (false, false, false, true);
            waveform.clearChannels();
            break;
        case Visualization::hideSignal:
        case Visualization::hideAll:
            // Both hiding modes hide the whole wrapper, not only its children.
            setVisible (false);
            stopTimer();
            break;
        default:
            break;
    }

    // Only views that have an image (a non-zero height) are blanked to black.
    for (auto* view : { &inputSpectrogram, &outputSpectrogram, &reductionSpectrogram })
        if (view->image != nullptr)
            view->image->clear (view->image->getBounds(), juce::Colours::black);

    // Frames queued under the previous mode are dropped so they never appear in the new view.
    context.inputSpectrum.clear();
    context.outputSpectrum.clear();
    context.reductionSpectrum.clear();

    resized();
}

void SpectrogramWrapper::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    switch (mode)
    {
        case Visualization::spectrumInOut:
        {
            // The lower view starts on the upper view's last row, so their 1-px outlines coincide.
            const int top = h / 2;
            inputSpectrogram.setBounds (0, 0, w, top);
            outputSpectrogram.setBounds (0, top - 1, w, h - top + 1);
            break;
        }
        case Visualization::spectrumOut: outputSpectrogram.setBounds (0, 0, w, h); break;
        case Visualization::reductionSpectrum: reductionSpectrogram.setBounds (0, 0, w, h); break;
        case Visualization::waveformInOut: waveform.setBounds (0, 0, w, h); break;
        default: break;
    }
}

int SpectrogramWrapper::drainInto (SpectrogramComponent& view)
{
    auto* fifo = view.sourceFifo;

    if (fifo == nullptr)
        return 0;

    // The FIFO may have received its slots only after this view was built (an editor opened before the
    // processor was prepared): the frame buffer must always hold a whole slot before a pop copies into it.
    const auto length = slotLength (*fifo);

    if (length == 0)
        return 0;

    if (view.frame.size() != length)
        view.frame.resize (length);

    int added = 0;

    // Each successful pop overwrites frame and adds one column, until the FIFO is empty.
    while (fifo->pop (view.frame.data()))
    {
        view.addColumn();
        ++added;
    }

    return added;
}

void SpectrogramWrapper::timerCallback()
{
    int added = 0;

    switch (mode)
    {
        case Visualization::spectrumInOut:
            added += drainInto (inputSpectrogram);
            added += drainInto (outputSpectrogram);
            break;
        case Visualization::spectrumOut: added += drainInto (outputSpectrogram); break;
        case Visualization::reductionSpectrum: added += drainInto (reductionSpectrogram); break;
        case Visualization::waveformInOut:
            // The waveform is read and repainted on every tick, even when nothing new arrived.
            waveform.updateFromRings (context);
            repaint();
            return;
        default:
            // The hiding and unknown modes leave the feeds undrained and do not repaint.
            return;
    }

    // Spectrogram modes repaint only when at least one column was added.
    if (added > 0)
        repaint();
}
