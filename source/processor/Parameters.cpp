#include "Parameters.h"

namespace
{
    std::unique_ptr<juce::RangedAudioParameter> makeFloat (const char* id, const char* name,
                                                           float start, float end, float interval, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id }, name,
                                                            juce::NormalisableRange<float> (start, end, interval, 1.0f),
                                                            defaultValue);
    }

    // JUCE's switch keeps whatever normalised value a host sends (0.81, say) while the saved state holds the
    // snapped one (1), and a restore that finds the snapped value unchanged leaves 0.81 in place: the host then
    // reads back a value that no state holds. A switch that reads as exactly 0 or 1 keeps the host's value,
    // the saved text and the restore in agreement.
    class SwitchParameter final : public juce::AudioParameterBool
    {
    public:
        using AudioParameterBool::AudioParameterBool;

    private:
        float getValue() const override { return get() ? 1.0f : 0.0f; }
    };

    std::unique_ptr<juce::RangedAudioParameter> makeBool (const char* id, const char* name)
    {
        return std::make_unique<SwitchParameter> (juce::ParameterID { id }, name, false);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIDs;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloat (id::sensitivity, "Sensitivity", 1.0f, 100.0f, 1.0f, 50.0f),
                makeFloat (id::maxReduction, "Reduction", 0.0f, 60.0f, 0.1f, 15.0f),
                makeBool (id::bypass, "Bypass"),
                makeBool (id::difference, "Noise Only"),
                makeFloat (id::bandSplit12, "Band Split 1/2", 100.0f, 2000.0f, 1.0f, 300.0f),
                makeFloat (id::bandSplit23, "Band Split 2/3", 300.0f, 6000.0f, 1.0f, 2000.0f),
                makeFloat (id::sensitivityBand1, "Sensitivity Band 1", -50.0f, 50.0f, 0.1f, 0.0f),
                makeFloat (id::maxReductionBand1, "Reduction Band 1", -60.0f, 60.0f, 0.1f, 0.0f),
                makeFloat (id::sensitivityBand2, "Sensitivity Band 2", -50.0f, 50.0f, 0.1f, 0.0f),
                makeFloat (id::maxReductionBand2, "Reduction Band 2", -60.0f, 60.0f, 0.1f, 0.0f),
                makeFloat (id::sensitivityBand3, "Sensitivity Band 3", -50.0f, 50.0f, 0.1f, 0.0f),
                makeFloat (id::maxReductionBand3, "Reduction Band 3", -60.0f, 60.0f, 0.1f, 0.0f),
                makeFloat (id::makeup, "Make-Up Gain", 0.0f, 20.0f, 0.1f, 0.0f),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id::soloBand }, "Solo Band", 0, 3, 0),
                makeBool (id::spectralFocus, "Spectral Focus"));
    return layout;
}
