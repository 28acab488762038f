/*
 * These tests guard the speaker table that the binaural decoder builds its filters from. They
 * compare peaks and onsets of the responses with known values, then the left and right symmetry,
 * and finally the position and response pointers of each entry. All three rely on the order of the
 * table: even indices are left speakers, and the next odd index is the mirrored right one.
 */
#include "audio/HrtfTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Finds the largest magnitude, so a negative peak counts as well. The strict comparison keeps the
// earliest of equal peaks. The argument must point to kHrirLength values.
int peakIndex (const float* response)
{
    int best = 0;
    for (int i = 1; i < hrtf::kHrirLength; ++i)
        if (std::abs (response[i]) > std::abs (response[best]))
            best = i;
    return best;
}

// Returns -1 when no tap exceeds the threshold, which cannot be confused with a valid index.
int firstAbove (const float* response, float threshold)
{
    for (int i = 0; i < hrtf::kHrirLength; ++i)
        if (std::abs (response[i]) > threshold)
            return i;
    return -1;
}

// Expected values for one mirrored pair. Near is the ear on the speaker's own side, far the one
// across the head, where the sound arrives later and weaker: for "front up" the peak moves from
// tap 13 to tap 29 and shrinks from 0.684 to 0.230.
struct TellingValues
{
    const char* pair;
    int leftSpeaker, rightSpeaker;
    int nearPeak;
    float nearValue;
    int farPeak;
    float farValue;
    int farFirstAbove;
};

// The published values are rounded to five decimals.
constexpr float kRounding = 0.000006f;
} // namespace

TEST (HrtfTables, MeasuredResponsesShowTheirTellingValues)
{
    const TellingValues cases[] = {
        { "front up", 0, 1, 13, -0.68439f, 29, 0.22971f, 16 },
        { "back up", 2, 3, 17, 0.51263f, 30, 0.19308f, 16 },
        { "front down", 4, 5, 19, 0.53571f, 31, 0.11871f, 9 },
        { "back down", 6, 7, 12, -0.46936f, 32, 0.17899f, 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pair);

        // Near ear: the left ear of the left speaker, the right ear of the right one.
        for (const float* nearEar : { hrtf::kSpeakers[c.leftSpeaker].hrirLeft, hrtf::kSpeakers[c.rightSpeaker].hrirRight })
        {
            EXPECT_EQ (peakIndex (nearEar), c.nearPeak);
            // The value is compared with its sign. Rounding to five decimals can be off by
            // 0.000005, and the tolerance leaves a little room above that for float precision.
            EXPECT_NEAR (nearEar[c.nearPeak], c.nearValue, kRounding);
        }

        for (const float* farEar : { hrtf::kSpeakers[c.leftSpeaker].hrirRight, hrtf::kSpeakers[c.rightSpeaker].hrirLeft })
        {
            EXPECT_EQ (peakIndex (farEar), c.farPeak);
            EXPECT_NEAR (farEar[c.farPeak], c.farValue, kRounding);
            EXPECT_EQ (firstAbove (farEar, 0.0001f), c.farFirstAbove);
        }
    }
}

TEST (HrtfTables, SetIsLeftRightMirrored)
{
    for (int left = 0; left < hrtf::kNumSpeakers; left += 2)
    {
        const auto& l = hrtf::kSpeakers[left];
        const auto& r = hrtf::kSpeakers[left + 1];
        SCOPED_TRACE (left);

        EXPECT_EQ (l.x, r.x);
        EXPECT_EQ (l.y, -r.y);
        // Positive y means left. Without this check a pair with y = 0 on both sides would still
        // pass as mirrored.
        EXPECT_GT (l.y, 0.0f);
        EXPECT_EQ (l.z, r.z);

        for (int i = 0; i < hrtf::kHrirLength; ++i)
        {
            // Exact equality is intended: the mirrored tables must hold identical numbers, not
            // merely close ones.
            ASSERT_EQ (l.hrirLeft[i], r.hrirRight[i]) << "tap " << i;
            ASSERT_EQ (l.hrirRight[i], r.hrirLeft[i]) << "tap " << i;
        }

        // Near and far ear really differ: the mirror is not a copy of one ear.
        EXPECT_NE (peakIndex (l.hrirLeft), peakIndex (l.hrirRight));
    }
}

TEST (HrtfTables, SpeakersSitAtTheCornersOfTheCubeWithTheirNamedResponses)
{
    struct Expected
    {
        float x, y, z;
        const float* left;
        const float* right;
    };

    // h is the distance along x and along y, v the one along z. Together they give a unit vector:
    // 2 * 0.29341 + 0.41318 = 1, which the last check of the loop confirms within float precision.
    constexpr float h = 0.5416752f, v = 0.6427876f;
    const Expected expected[] = {
        { h, h, v, hrtf::kHrirFrontLeftUpLeft, hrtf::kHrirFrontLeftUpRight },
        { h, -h, v, hrtf::kHrirFrontRightUpLeft, hrtf::kHrirFrontRightUpRight },
        { -h, h, v, hrtf::kHrirBackLeftUpLeft, hrtf::kHrirBackLeftUpRight },
        { -h, -h, v, hrtf::kHrirBackRightUpLeft, hrtf::kHrirBackRightUpRight },
        { h, h, -v, hrtf::kHrirFrontLeftDownLeft, hrtf::kHrirFrontLeftDownRight },
        { h, -h, -v, hrtf::kHrirFrontRightDownLeft, hrtf::kHrirFrontRightDownRight },
        { -h, h, -v, hrtf::kHrirBackLeftDownLeft, hrtf::kHrirBackLeftDownRight },
        { -h, -h, -v, hrtf::kHrirBackRightDownLeft, hrtf::kHrirBackRightDownRight },
    };

    for (int s = 0; s < hrtf::kNumSpeakers; ++s)
    {
        const auto& speaker = hrtf::kSpeakers[s];
        SCOPED_TRACE (s);
        EXPECT_EQ (speaker.x, expected[s].x);
        EXPECT_EQ (speaker.y, expected[s].y);
        EXPECT_EQ (speaker.z, expected[s].z);
        // This compares addresses, not taps, so an entry must refer to the named table itself.
        // Swapped ears or speakers show up here even if their values happened to agree.
        EXPECT_EQ (speaker.hrirLeft, expected[s].left);
        EXPECT_EQ (speaker.hrirRight, expected[s].right);
        EXPECT_NEAR (speaker.x * speaker.x + speaker.y * speaker.y + speaker.z * speaker.z, 1.0f, 1.0e-6f);
    }
}
