#pragma once

/** The kind of an effect slot, stored as the int property `effectType`.

    Values outside this list stay what they are when converted (the enum holds any int), so a
    node with an unknown kind is recognised as such instead of turning into a delay. */
enum class FXType : int
{
    Delay = 0,
    Reverb = 1,
    Chorus = 2,
    Distortion = 3,
    Plugin = 100
};

inline FXType fxTypeFromInt (int value) noexcept { return static_cast<FXType> (value); }
inline int toInt (FXType type) noexcept { return static_cast<int> (type); }

/** True for the four effects the system has built in. */
inline bool isBuiltInEffect (FXType type) noexcept
{
    return type == FXType::Delay || type == FXType::Reverb || type == FXType::Chorus || type == FXType::Distortion;
}
