/*
 * Tests decodeBase64Floats against a separate, written-out RFC 4648 encoder and decoder that reads
 * each 4 bytes as a little-endian float. Results are compared as bit patterns, so NaNs and signed
 * zeros match exactly. The listed cases show that decoding stops at the first character outside
 * the alphabet, '=' included, and that incomplete trailing bytes are dropped. Further tests check
 * that the decoder appends behind existing values and that its output capacity equals the value
 * count exactly.
 */
#include "WeightDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Floats are compared through their bits, because NaN != NaN would fail even for identical
// patterns.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

std::vector<std::uint32_t> bitsOf (const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits;
    for (auto value : values)
        bits.push_back (bitsOf (value));
    return bits;
}

const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/** RFC 4648 section 4, group by group, with '=' padding. */
std::string standardEncode (const std::vector<unsigned char>& bytes)
{
    std::string text;
    // Each group of up to 3 bytes becomes 24 bits and then 4 characters. Character k is written
    // only while k <= available, so a final single byte gives two characters followed by "==".
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const auto available = std::min<size_t> (3, bytes.size() - i);
        std::uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < available ? bytes[i + k] : 0u);

        for (size_t k = 0; k < 4; ++k)
            text += k <= available ? alphabet[(group >> (18 - 6 * k)) & 63u] : '=';
    }
    return text;
}

/** RFC 4648 decoding of a padded text, then each 4 bytes read as a little-endian binary32. */
std::vector<float> standardDecodeFloats (const std::string& text)
{
    std::vector<unsigned char> bytes;
    // Each 4-character group yields 3 − padding bytes. The second loop then joins every 4 bytes,
    // least significant first, and drops any incomplete remainder.
    for (size_t i = 0; i + 4 <= text.size(); i += 4)
    {
        std::uint32_t group = 0;
        int padding = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            const auto c = text[i + k];
            padding += c == '=' ? 1 : 0;
            group = (group << 6) | (c == '=' ? 0u : static_cast<std::uint32_t> (std::strchr (alphabet, c) - alphabet));
        }
        for (int k = 0; k < 3 - padding; ++k)
            bytes.push_back (static_cast<unsigned char> (group >> (16 - 8 * k)));
    }

    std::vector<float> values;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        // The top byte is widened before the shift of 24, so the shift never goes into the sign
        // bit of an int.
        const std::uint32_t bits = bytes[i] | (bytes[i + 1] << 8u) | (bytes[i + 2] << 16u)
                                   | (static_cast<std::uint32_t> (bytes[i + 3]) << 24u);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        values.push_back (value);
    }
    return values;
}

std::vector<float> decode (const std::string& text)
{
    std::vector<float> values;
    decodeBase64Floats (text, values);
    return values;
}
} // namespace

TEST (WeightDecoder, DecodesTheDocumentedExamplesAndStopsAtTheFirstByteOutsideTheAlphabet)
{
    struct Case
    {
        std::string text;
        std::vector<float> expected;
    };

    // The empty text and a text starting with '=' both give nothing. The group after the first
    // padding, and the text after a newline, a space or a non-ASCII byte, are all ignored.
    const Case cases[] = {
        { "", {} },
        { "=AACAPw==", {} },
        { "AACAPw==", { 1.0f } },
        { "AAAAwA==", { -2.0f } },
        { "AAAAPwAAwD8=", { 0.5f, 1.5f } },
        { "AACAPw==AAAAwA==", { 1.0f } },
        { "AACAPw", { 1.0f } },              // 36 bits: 4 bytes, 4 bits dropped
        { "AACAPwAA", { 1.0f } },            // 6 bytes: the 2 after the value add nothing
        { "AACAPw\nAAAAwA==", { 1.0f } },
        { "AACAPw AAAAwA==", { 1.0f } },
        { std::string ("AACAPw") + '\xc3' + "AAAAwA==", { 1.0f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bitsOf (decode (c.text)), bitsOf (c.expected)) << "text \"" << c.text << "\"";
}

TEST (WeightDecoder, AgreesBitForBitWithAStandardBase64ReadingForEveryPadding)
{
    std::mt19937 random (42);
    std::uniform_int_distribution<int> byte (0, 255);

    // Random bit patterns (NaNs, infinities and denormals included) for n mod 3 = 0, 1 and 2.
    for (size_t count = 0; count < 40; ++count)
    {
        std::vector<unsigned char> bytes (4 * count);
        for (auto& b : bytes)
            b = static_cast<unsigned char> (byte (random));

        const auto text = standardEncode (bytes);
        ASSERT_EQ (text.size(), 4 * ((4 * count + 2) / 3));
        EXPECT_EQ (bitsOf (decode (text)), bitsOf (standardDecodeFloats (text))) << count << " values";
        EXPECT_EQ (decode (text).size(), count);
    }
}

// The two values already present must stay in front of the decoded ones. A vector that starts
// empty must end with a capacity of exactly 1000 for 4000 bytes, so the decoder reserves the exact
// count once instead of growing as it goes.
TEST (WeightDecoder, AppendsBehindExistingValuesAndReservesTheWholeOutputOnce)
{
    std::vector<float> values { 7.0f, 8.0f };
    decodeBase64Floats ("AAAAPwAAwD8=", values);
    EXPECT_EQ (values, (std::vector<float> { 7.0f, 8.0f, 0.5f, 1.5f }));

    std::vector<float> fresh;
    decodeBase64Floats (standardEncode (std::vector<unsigned char> (4 * 1000, 0x3f)), fresh);
    EXPECT_EQ (fresh.size(), 1000u);
    EXPECT_EQ (fresh.capacity(), 1000u);
}
