#pragma once

/** The waveform of an LFO, stored as the int property `lfoShape`. Other stored values are kept
    as they are and make the LFO output 0. */
enum class LFOShape : int
{
    Sine = 0,
    Triangle = 1,
    Saw = 2,
    Square = 3,
    SampleAndHold = 4
};
