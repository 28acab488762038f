#pragma once

#include <array>

/** What the audio-reactive drawings hear of the output at one moment: a block of it and the
    level of each channel. */
struct AudioReactiveData
{
    static constexpr int blockSize = 512;

    std::array<float, blockSize> block {};
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;
};
