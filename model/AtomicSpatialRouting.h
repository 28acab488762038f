#pragma once

#include <atomic>

/** Lock-free copy of an object's spatial routing: the axis each mapped parameter follows (0 X,
    1 Y, 2 Z, anything else: use the fixed value) and the fixed values themselves. */
struct AtomicSpatialRouting
{
    std::atomic<int> panAxis { 0 };
    std::atomic<int> filterAxis { 1 };
    std::atomic<int> volumeAxis { 2 };
    std::atomic<float> panValue { 0.5f };
    std::atomic<float> filterValue { 1.0f };
    std::atomic<float> volumeValue { 1.0f };

    std::atomic<int> azimuthAxis { 0 };
    std::atomic<int> elevationAxis { 1 };
    std::atomic<int> distanceAxis { 2 };
    std::atomic<float> azimuthValue { 0.5f };
    std::atomic<float> elevationValue { 0.5f };
    std::atomic<float> distanceValue { 0.5f };

    static_assert (std::atomic<int>::is_always_lock_free);
    static_assert (std::atomic<float>::is_always_lock_free);
};
