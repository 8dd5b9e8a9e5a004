#pragma once

#include <string>
#include <vector>

/** Appends the little-endian float32 values of a standard base64 text to `values`, keeping the values
    already there. Decoding stops at the first byte outside the base64 alphabet (a trailing '=', a line
    break, the end); bits left over at the end, and a final group of fewer than 4 bytes, add nothing. */
void decodeBase64Floats (const std::string& text, std::vector<float>& values);
