/*
 * A ring of frame slots shared by one writer and one reader. Each atomic index is stored by only
 * one side. push copies into the slot at writeIndex before advancing it, and pop copies out of the
 * slot at readIndex before advancing it, so the other side sees only finished slots.
 */
#include "FrameFifo.h"

#include <algorithm>

void FrameFifo::reset (int numSlots)
{
    writeIndex = 0;
    readIndex = 0;
    // max(1, …) keeps at least one slot. With exactly one, free is always 1, so every push is
    // dropped.
    slots.resize (static_cast<size_t> (std::max (1, numSlots)));

    for (auto& slot : slots)
        slot.resize (static_cast<size_t> (frameLength), 0.0f);
}

void FrameFifo::push (const std::vector<float>& frame) noexcept
{
    const auto r = readIndex.load();
    const auto w = writeIndex.load();
    const auto numSlots = static_cast<int> (slots.size());
    // With 4 slots, w = 1 and r = 3, free = 3 − 1 = 2 and the push goes ahead. When w == r
    // (empty), free = 4.
    const auto free = w >= r ? numSlots - (w - r) : r - w;

    if (free < 2)
        return;

    auto& slot = slots[static_cast<size_t> (w)];
    // A shorter frame overwrites only its own length, and the rest of the slot keeps the older
    // values.
    const auto length = std::min (slot.size(), frame.size());
    std::copy (frame.begin(), frame.begin() + static_cast<std::ptrdiff_t> (length), slot.begin());

    writeIndex = w + 1 == numSlots ? 0 : w + 1;
}

bool FrameFifo::pop (float* destination) noexcept
{
    const auto r = readIndex.load();
    const auto w = writeIndex.load();
    const auto numSlots = static_cast<int> (slots.size());
    // With 4 slots, r = 3 and w = 1, available = 4 − 2 = 2: slots 3 and 0.
    const auto available = w >= r ? w - r : numSlots - (r - w);

    if (available <= 0)
        return false;

    const auto& slot = slots[static_cast<size_t> (r)];
    std::copy (slot.begin(), slot.end(), destination);

    readIndex = r + 1 == numSlots ? 0 : r + 1;
    return true;
}

void FrameFifo::clear() noexcept
{
    // Only the reader's own index moves: the write index belongs to the audio thread, which may be storing it.
    readIndex = writeIndex.load();
}
