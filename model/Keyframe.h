#pragma once

/** One point of an automation path: a time and a position in room units, with the shape of
    the segment that starts here. */
struct Keyframe
{
    /** Offset of a Bezier control point from the keyframe's (x, y). */
    struct Handle
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    static constexpr int straight = 0;
    static constexpr int bezier = 1;

    double time = 0.0;
    float x = 0.5f;
    float y = 0.5f;
    float z = 0.5f;
    int curveType = straight; // 1 cubic Bezier; anything else a straight line
    Handle handleOut;
    Handle handleIn;
};
