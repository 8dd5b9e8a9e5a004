/*
 * Turns a state blob from a host into XML only when its header matches and its nesting is shallow.
 * It then brings the restored parameter values into range. parse checks the 8-byte header and
 * decodes no more than the bytes actually present. It refuses deep nesting before juce::parseXML
 * recurses. sanitiseParameterValues then works on the resulting ValueTree, one child per
 * parameter, before the state is applied.
 */
#include "StateBlob.h"

#include "FiniteNumber.h"

namespace
{
    // The header is a 4-byte little-endian magic word followed by a 4-byte little-endian text
    // length; the text starts after both.
    constexpr juce::uint32 xmlBlobMagic = 0x21324356;
    constexpr int headerSize = 8;
}

namespace StateBlob
{
    std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
    {
        // A blob of 8 bytes or fewer has no text after its header, so it is rejected before
        // anything is read from it.
        if (data == nullptr || sizeInBytes <= headerSize)
            return {};

        if (juce::ByteOrder::littleEndianInt (data) != xmlBlobMagic)
            return {};

        // The length is read unsigned and cast, so a value with the top bit set comes out negative
        // and is rejected by the next test.
        const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (declaredLength <= 0)
            return {};

        // Takes the smaller of the declared length and the bytes present. A blob that declares 100
        // bytes but carries only 40 after the header decodes just those 40.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + headerSize,
                                                  juce::jmin (sizeInBytes - headerSize, declaredLength));

        if (! nestingIsShallow (text, maxElementDepth))
            return {};

        return juce::parseXML (text);
    }

    // Counts depth from the raw characters, without parsing. '</' lowers it and '<?' or '<!' leave
    // it alone. Any other start tag raises it unless the character before its '>' is '/'. Example:
    // "<a><b/></a>" peaks at depth 1.
    bool nestingIsShallow (const juce::String& xmlText, int maxDepth)
    {
        int depth = 0;
        auto p = xmlText.getCharPointer();

        while (! p.isEmpty())
        {
            if (p.getAndAdvance() != '<')
                continue;

            const auto next = *p;
            if (next == '/')
            {
                --depth;
                continue;
            }

            if (next == '?' || next == '!')
                continue;

            // Find the end of this start tag, stepping over quoted attribute values, to see whether it closes itself.
            juce::juce_wchar quote = 0, previous = 0;
            // Quotes are tracked so that a '>' or '/' inside an attribute value neither ends the
            // tag nor marks it self-closing.
            while (! p.isEmpty())
            {
                const auto c = p.getAndAdvance();
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }
                previous = c;
            }

            if (previous != '/' && ++depth > maxDepth)
                return false;
        }

        return true;
    }

    void sanitiseParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
    {
        static const juce::Identifier idProperty ("id"), valueProperty ("value");

        // Each child is matched to its parameter by its id; a child without a value or with an
        // unknown id is left as it is.
        for (auto child : state)
        {
            if (! child.hasProperty (valueProperty))
                continue;

            auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());
            if (parameter == nullptr)
                continue;

            double value = 0.0;
            if (! readFiniteNumber (child.getProperty (valueProperty).toString(), value))
            {
                // Removing the property, rather than writing some number, lets the parameter fall
                // back to its own default when the state is applied.
                child.removeProperty (valueProperty, nullptr);
                continue;
            }

            const auto& range = parameter->getNormalisableRange();
            // The value is clamped to the parameter's plain range, so 150 in a 0..100 range
            // becomes 100. A value already inside is not rewritten.
            const auto clamped = juce::jlimit ((double) range.start, (double) range.end, value);
            if (clamped != value)
                child.setProperty (valueProperty, clamped, nullptr);
        }
    }
}
