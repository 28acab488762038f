/*
 * Keeps keyframes in a list and works out the position at a given time by finding the segment
 * around it and blending its two ends. addKeyframe finds the sorted place for each new or moved
 * keyframe, and evaluate, findKeyframeIndex and the start and end times depend on that order.
 * simplify thins the list by shape, while toValueTree and fromValueTree store and reload it in the
 * order it stands.
 */
#include "model/AutomationPath.h"

#include "model/IDs.h"

#include <algorithm>
#include <cmath>
#include <utility>

AutomationPath::AutomationPath (const juce::ValueTree& node)
{
    fromValueTree (node);
}

void AutomationPath::addKeyframe (const Keyframe& keyframe)
{
    const auto at = std::find_if (keyframes.begin(), keyframes.end(),
                                  [&] (const Keyframe& k) { return ! (k.time < keyframe.time); });
    keyframes.insert (at, keyframe);
}

void AutomationPath::recordPosition (double time, float x, float y, float z)
{
    Keyframe k;
    k.time = time;
    k.x = x;
    k.y = y;
    k.z = z;
    addKeyframe (k);
}

void AutomationPath::removeKeyframe (int index)
{
    if (juce::isPositiveAndBelow (index, (int) keyframes.size()))
        keyframes.erase (keyframes.begin() + index);
}

void AutomationPath::moveKeyframe (int index, const Keyframe& keyframe)
{
    if (! juce::isPositiveAndBelow (index, (int) keyframes.size()))
        return;

    keyframes.erase (keyframes.begin() + index);
    addKeyframe (keyframe);
}

void AutomationPath::clear()
{
    keyframes.clear();
}

int AutomationPath::findKeyframeIndex (double time) const
{
    const int count = (int) keyframes.size();

    // Two keyframes at the same time form an empty segment that no time matches: with times 1, 2,
    // 2, 3, asking for 2 gives index 2, the later of the pair.
    for (int i = 0; i + 1 < count; ++i)
        if (keyframes[(size_t) i].time <= time && time < keyframes[(size_t) i + 1].time)
            return i;

    // Also reached for times before the first keyframe, and it is -1 for one keyframe and -2 for
    // none, so evaluate settles the ends before calling.
    return count - 2;
}

Keyframe AutomationPath::evaluate (double time) const
{
    Keyframe result;
    result.time = time;

    if (keyframes.empty())
        return result;

    if (time <= keyframes.front().time)
        return keyframes.front();

    if (time >= keyframes.back().time)
        return keyframes.back();

    const auto i = (size_t) std::max (0, findKeyframeIndex (time));
    const auto& a = keyframes[i];
    const auto& b = keyframes[i + 1];
    const double span = b.time - a.time;
    // Runs from 0 to 1 across the segment: time 3 between keyframes at 2 and 6 gives 0.25. A zero
    // span would divide by zero, so it stays at the first keyframe.
    const auto u = span > 0.0 ? (float) ((time - a.time) / span) : 0.0f;

    if (a.curveType == Keyframe::bezier)
    {
        result.x = bezierInterp (a.x, b.x, a.handleOut.x, b.handleIn.x, u);
        result.y = bezierInterp (a.y, b.y, a.handleOut.y, b.handleIn.y, u);
        // With zero handles z still eases in and out: from 0 to 1 at u = 0.25 it is 0.15625, where
        // a straight segment gives 0.25.
        result.z = bezierInterp (a.z, b.z, 0.0f, 0.0f, u);
    }
    else
    {
        result.x = a.x + (b.x - a.x) * u;
        result.y = a.y + (b.y - a.y) * u;
        result.z = a.z + (b.z - a.z) * u;
    }

    return result;
}

// The handles are offsets from their own end, not positions. From 0 to 1 with handleOut 0.4,
// handleIn 0 and t 0.5, the sum is 0 + 0.15 + 0.375 + 0.125 = 0.65.
float AutomationPath::bezierInterp (float start, float end, float handleOut, float handleIn, float t)
{
    const float v = 1.0f - t;
    return v * v * v * start
           + 3.0f * v * v * t * (start + handleOut)
           + 3.0f * v * t * t * (end + handleIn)
           + t * t * t * end;
}

double AutomationPath::getStartTime() const
{
    return keyframes.empty() ? 0.0 : keyframes.front().time;
}

double AutomationPath::getEndTime() const
{
    return keyframes.empty() ? 0.0 : keyframes.back().time;
}

float AutomationPath::perpendicularDistance (const Keyframe& p, const Keyframe& a, const Keyframe& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float px = p.x - a.x, py = p.y - a.y, pz = p.z - a.z;
    const float lengthSquared = dx * dx + dy * dy + dz * dz;

    if (lengthSquared < 1.0e-10f)
        return std::sqrt (px * px + py * py + pz * pz);

    // Clamping measures to the segment, not the endless line: for ends at x 0 and 1, a point at x
    // 2 is 1 away, not 0.
    const float s = juce::jlimit (0.0f, 1.0f, (px * dx + py * dy + pz * dz) / lengthSquared);
    const float ex = px - s * dx, ey = py - s * dy, ez = pz - s * dz;
    return std::sqrt (ex * ex + ey * ey + ez * ez);
}

void AutomationPath::simplify (float tolerance)
{
    if (keyframes.size() < 3)
        return;

    std::vector<Keyframe> output { keyframes.front() };
    rdpSimplify (output, 0, (int) keyframes.size() - 1, tolerance);
    output.push_back (keyframes.back());
    keyframes = std::move (output);
}

void AutomationPath::rdpSimplify (std::vector<Keyframe>& output, int first, int last, float tolerance) const
{
    if (first < 0 || last >= (int) keyframes.size() || last - first < 2)
        return;

    std::vector<bool> kept ((size_t) (last - first + 1), false);
    std::vector<std::pair<int, int>> ranges { { first, last } };

    while (! ranges.empty())
    {
        const auto [start, end] = ranges.back();
        ranges.pop_back();

        if (end - start < 2)
            continue;

        int farthest = start + 1;
        float largest = perpendicularDistance (keyframes[(size_t) farthest], keyframes[(size_t) start], keyframes[(size_t) end]);

        for (int i = start + 2; i < end; ++i)
        {
            const float distance = perpendicularDistance (keyframes[(size_t) i], keyframes[(size_t) start], keyframes[(size_t) end]);
            if (distance > largest)
            {
                largest = distance;
                farthest = i;
            }
        }

        // Nothing in this range strays beyond the tolerance, so its inner keyframes stay unmarked;
        // a distance equal to the tolerance is not enough to be kept.
        if (! (largest > tolerance))
            continue;

        kept[(size_t) (farthest - first)] = true;
        ranges.emplace_back (start, farthest);
        ranges.emplace_back (farthest, end);
    }

    // Ranges are handled last in, first out, so keyframes are marked out of order; this pass gives
    // them back in list order.
    for (int i = first + 1; i < last; ++i)
        if (kept[(size_t) (i - first)])
            output.push_back (keyframes[(size_t) i]);
}

juce::ValueTree AutomationPath::toValueTree() const
{
    juce::ValueTree node (IDs::automationPath);

    for (const auto& k : keyframes)
    {
        juce::ValueTree child (IDs::keyframe);
        child.setProperty (IDs::time, k.time, nullptr);
        child.setProperty (IDs::posX, (double) k.x, nullptr);
        child.setProperty (IDs::posY, (double) k.y, nullptr);
        child.setProperty (IDs::posZ, (double) k.z, nullptr);
        child.setProperty (IDs::curveType, k.curveType, nullptr);
        node.appendChild (child, nullptr);
    }

    return node;
}

void AutomationPath::fromValueTree (const juce::ValueTree& node)
{
    // The old path goes even when the node holds no keyframes; missing properties read as 0.
    keyframes.clear();

    for (const auto& child : node)
    {
        if (! child.hasType (IDs::keyframe))
            continue;

        Keyframe k;
        k.time = child.getProperty (IDs::time, 0.0);
        k.x = child.getProperty (IDs::posX, 0.0);
        k.y = child.getProperty (IDs::posY, 0.0);
        k.z = child.getProperty (IDs::posZ, 0.0);
        k.curveType = child.getProperty (IDs::curveType, 0);
        keyframes.push_back (k);
    }
}
