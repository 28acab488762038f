#pragma once

/** The kind of a sound object, stored as the int property `type`. */
enum class SpaceObjectType : int
{
    WaveLooper = 0,
    StepSequencer = 1,
    GrainCloud = 2,
    Path = 3
};

/** Stored int to kind; anything unknown reads as a wave looper, as an absent `type` does. */
inline SpaceObjectType spaceObjectTypeFromInt (int value) noexcept
{
    return (value >= 0 && value <= 3) ? static_cast<SpaceObjectType> (value) : SpaceObjectType::WaveLooper;
}

inline int toInt (SpaceObjectType type) noexcept { return static_cast<int> (type); }
