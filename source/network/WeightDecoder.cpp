#include "WeightDecoder.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace
{
using DecodeTable = std::array<std::int32_t, 256>;

DecodeTable makeDecodeTable()
{
    DecodeTable table;
    table.fill (-1);

    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    for (std::int32_t value = 0; value < 64; ++value)
        table[static_cast<unsigned char> (alphabet[value])] = value;

    return table;
}

float readLittleEndianFloat (const unsigned char* bytes) noexcept
{
    const auto bits = static_cast<std::uint32_t> (bytes[0])
                      | (static_cast<std::uint32_t> (bytes[1]) << 8)
                      | (static_cast<std::uint32_t> (bytes[2]) << 16)
                      | (static_cast<std::uint32_t> (bytes[3]) << 24);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** The bitwise rule: 6 bits per character into an accumulator, a byte out whenever 8 are pending;
    fewer than 8 bits left at the end are dropped. Returns the number of bytes written. */
std::size_t decodeBits (const DecodeTable& table, const unsigned char* characters, std::size_t count, unsigned char* bytes)
{
    std::uint32_t accumulator = 0;
    int pendingBits = -8;
    std::size_t written = 0;

    for (std::size_t i = 0; i < count; ++i)
    {
        accumulator = (accumulator << 6) + static_cast<std::uint32_t> (table[characters[i]]);
        pendingBits += 6;

        if (pendingBits >= 0)
        {
            bytes[written++] = static_cast<unsigned char> ((accumulator >> pendingBits) & 0xffu);
            pendingBits -= 8;
        }
    }

    return written;
}
} // namespace

void decodeBase64Floats (const std::string& text, std::vector<float>& values)
{
    const auto table = makeDecodeTable();
    const auto* characters = reinterpret_cast<const unsigned char*> (text.data());

    // The text ends at the first byte outside the alphabet (a trailing '=', a line break, the end).
    std::size_t length = 0;
    while (length < text.size() && table[characters[length]] >= 0)
        ++length;

    const auto count = length * 6 / 8 / 4;

    if (values.capacity() < count)
        values.reserve (count);

    // Sixteen characters are 96 bits: twelve bytes, three whole values, and no bits pending after them.
    // Decoding them straight into values gives the same bytes as the bitwise rule without a byte buffer.
    std::size_t next = 0;
    unsigned char bytes[16];

    for (; next + 16 <= length; next += 16)
    {
        for (std::size_t group = 0; group < 4; ++group)
        {
            const auto* quad = characters + next + 4 * group;
            const auto bits = (static_cast<std::uint32_t> (table[quad[0]]) << 18) | (static_cast<std::uint32_t> (table[quad[1]]) << 12)
                              | (static_cast<std::uint32_t> (table[quad[2]]) << 6) | static_cast<std::uint32_t> (table[quad[3]]);
            bytes[3 * group] = static_cast<unsigned char> (bits >> 16);
            bytes[3 * group + 1] = static_cast<unsigned char> (bits >> 8);
            bytes[3 * group + 2] = static_cast<unsigned char> (bits);
        }

        values.push_back (readLittleEndianFloat (bytes));
        values.push_back (readLittleEndianFloat (bytes + 4));
        values.push_back (readLittleEndianFloat (bytes + 8));
    }

    const auto tailBytes = decodeBits (table, characters + next, length - next, bytes);

    for (std::size_t i = 0; i + 4 <= tailBytes; i += 4)
        values.push_back (readLittleEndianFloat (bytes + i));
}
