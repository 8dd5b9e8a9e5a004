#pragma once

#include <vector>

/** Positions × channels values passed between two front-end stages, one row per position.
    Neither list is resized after construction, so rowPointers stay valid for the map's life. */
struct FeatureMap
{
    FeatureMap (int positions, int channels)
        : rows (static_cast<std::size_t> (positions), std::vector<float> (static_cast<std::size_t> (channels), 0.0f))
    {
        rowPointers.reserve (rows.size());

        for (auto& row : rows)
            rowPointers.push_back (row.data());
    }

    // A copy would point into the original's rows.
    FeatureMap (const FeatureMap&) = delete;
    FeatureMap& operator= (const FeatureMap&) = delete;

    int positions() const noexcept { return static_cast<int> (rows.size()); }

    std::vector<float*> rowPointers;
    std::vector<std::vector<float>> rows;
};
