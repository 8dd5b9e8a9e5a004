#pragma once

#include <vector>

// One colour of a colour map, each channel an intensity from 0 to 1.
struct ColourMapEntry
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// A colour table ordered from the lowest level to the highest. Readers take its length from numColours.
struct ColourMap
{
    std::vector<ColourMapEntry> colours;
    int numColours = 0;
};
