/*
 * Pins down how AutomationPath stores keyframes in time order, evaluates positions between them,
 * thins them out and goes to and from a ValueTree. Tests build a path through addKeyframe or
 * recordPosition, apply one operation, and compare the resulting times or positions as whole
 * lists, so that a wrong order shows as well as a wrong value. Edges get particular care: empty
 * and single-keyframe paths, equal times, indices out of range, and tolerances of zero or below.
 */
#include <gtest/gtest.h>

#include "model/AutomationPath.h"
#include "model/IDs.h"

#include <algorithm>

namespace
{
// Builds a keyframe without touching its handles, so a test that needs them sets them afterwards.
// With y and z left at 0.5, only x varies along the path.
Keyframe key (double time, float x, float y = 0.5f, float z = 0.5f, int curveType = Keyframe::straight)
{
    Keyframe k;
    k.time = time;
    k.x = x;
    k.y = y;
    k.z = z;
    k.curveType = curveType;
    return k;
}

// Lists the times in stored order without sorting, so a misplaced keyframe makes the comparison
// fail.
std::vector<double> times (const AutomationPath& path)
{
    std::vector<double> result;
    for (const auto& k : path.getKeyframes())
        result.push_back (k.time);
    return result;
}

// Tells keyframes of equal time apart, which their times alone cannot do.
std::vector<float> xs (const AutomationPath& path)
{
    std::vector<float> result;
    for (const auto& k : path.getKeyframes())
        result.push_back (k.x);
    return result;
}
} // namespace

TEST (AutomationPath, EmptyPathEvaluatesToTheCentreAtTheAskedTime)
{
    const AutomationPath path;
    const auto k = path.evaluate (3.0);
    EXPECT_EQ (k.time, 3.0);
    EXPECT_EQ (k.x, 0.5f);
    EXPECT_EQ (k.y, 0.5f);
    EXPECT_EQ (k.z, 0.5f);
    // An empty path gives -2, whereas a path with a single keyframe gives -1, as the next test
    // shows; neither is an index to use.
    EXPECT_EQ (path.findKeyframeIndex (1.0), -2);
    EXPECT_EQ (path.getStartTime(), 0.0);
    EXPECT_EQ (path.getEndTime(), 0.0);
}

TEST (AutomationPath, OutsideThePathTheEndKeyframesAreReturnedWhole)
{
    AutomationPath path;
    auto first = key (1.0, 0.2f, 0.3f, 0.4f, Keyframe::bezier);
    first.handleOut = { 0.1f, -0.1f };
    path.addKeyframe (first);
    path.addKeyframe (key (2.0, 0.8f));

    // The result carries the keyframe's own time, 1.0, not the 0.0 asked for, along with its curve
    // type and handles. An empty path, by contrast, returns the asked time.
    const auto before = path.evaluate (0.0);
    EXPECT_EQ (before.time, 1.0);
    EXPECT_EQ (before.x, 0.2f);
    EXPECT_EQ (before.curveType, Keyframe::bezier);
    EXPECT_EQ (before.handleOut.x, 0.1f);
    EXPECT_EQ (path.evaluate (5.0).time, 2.0);
    EXPECT_EQ (path.evaluate (5.0).x, 0.8f);

    AutomationPath single;
    single.addKeyframe (key (1.0, 0.7f));
    EXPECT_EQ (single.findKeyframeIndex (1.0), -1);
    EXPECT_EQ (single.evaluate (4.0).x, 0.7f);
}

TEST (AutomationPath, StraightAndBezierSegmentsInterpolate)
{
    // With handles of zero the bezier curve is symmetric, so both curve types pass through 0.5
    // halfway and one set of expectations serves for both.
    for (int curve : { Keyframe::straight, Keyframe::bezier })
    {
        AutomationPath path;
        path.addKeyframe (key (0.0, 0.0f, 0.0f, 0.0f, curve));
        path.addKeyframe (key (2.0, 1.0f, 1.0f, 1.0f));

        const auto mid = path.evaluate (1.0);
        EXPECT_EQ (mid.time, 1.0);
        EXPECT_NEAR (mid.x, 0.5f, 1.0e-6f) << "curve " << curve;
        EXPECT_NEAR (mid.z, 0.5f, 1.0e-6f) << "curve " << curve;
        // An interpolated keyframe is marked straight even when it comes from a bezier segment.
        EXPECT_EQ (mid.curveType, Keyframe::straight);
    }

    // Handles pull x and y but never z.
    AutomationPath bent;
    auto a = key (0.0, 0.0f, 0.0f, 0.0f, Keyframe::bezier);
    a.handleOut = { 0.4f, 0.4f };
    auto b = key (1.0, 1.0f, 1.0f, 1.0f);
    b.handleIn = { 0.2f, 0.2f };
    bent.addKeyframe (a);
    bent.addKeyframe (b);

    const auto quarter = bent.evaluate (0.25);
    // The outgoing handle of the first keyframe and the incoming one of the second shape the
    // segment. A quarter of the way is used because the midpoint would hide more of the difference
    // between curves.
    const float expected = AutomationPath::bezierInterp (0.0f, 1.0f, 0.4f, 0.2f, 0.25f);
    EXPECT_NEAR (quarter.x, expected, 1.0e-6f);
    EXPECT_NEAR (quarter.y, expected, 1.0e-6f);
    // z goes through the same bezier function with both handles zero, so it still eases but is not
    // bent; the positive handles lift x above it.
    EXPECT_NEAR (quarter.z, AutomationPath::bezierInterp (0.0f, 1.0f, 0.0f, 0.0f, 0.25f), 1.0e-6f);
    EXPECT_GT (quarter.x, quarter.z);
    // The first keyframe's handle of 0.4 is not carried over into an interpolated result.
    EXPECT_EQ (quarter.handleOut.x, 0.0f);
}

TEST (AutomationPath, EqualTimesInsertFirstAndEvaluateToTheEnds)
{
    AutomationPath path;
    path.addKeyframe (key (1.0, 0.1f));
    path.addKeyframe (key (2.0, 0.9f));
    path.addKeyframe (key (1.0, 0.3f)); // goes in front of the keyframe of the same time
    EXPECT_EQ (times (path), (std::vector<double> { 1.0, 1.0, 2.0 }));
    EXPECT_EQ (xs (path), (std::vector<float> { 0.3f, 0.1f, 0.9f }));
    // Time 1.0 is the start of the path, so the very first keyframe answers, not the other one of
    // the same time.
    EXPECT_EQ (path.evaluate (1.0).x, 0.3f);

    AutomationPath endsTwice;
    endsTwice.addKeyframe (key (0.0, 0.0f));
    endsTwice.addKeyframe (key (1.0, 0.4f));
    endsTwice.addKeyframe (key (1.0, 0.6f)); // goes in front of 0.4
    EXPECT_EQ (xs (endsTwice), (std::vector<float> { 0.0f, 0.6f, 0.4f }));
    // Here 1.0 is the end of the path, so the last keyframe, 0.4, answers, while the index found
    // is 1, that of the earlier of the two.
    EXPECT_EQ (endsTwice.evaluate (1.0).x, 0.4f);
    EXPECT_EQ (endsTwice.findKeyframeIndex (1.0), 1);
}

TEST (AutomationPath, EditsKeepTimeOrderAndIgnoreBadIndices)
{
    AutomationPath path;
    path.recordPosition (2.0, 0.2f, 0.2f, 0.2f);
    path.recordPosition (0.0, 0.0f, 0.0f, 0.0f);
    path.recordPosition (1.0, 0.1f, 0.1f, 0.1f);
    EXPECT_EQ (times (path), (std::vector<double> { 0.0, 1.0, 2.0 }));

    // Moving replaces the keyframe and files it anew by its time: the one at 0.0 becomes 3.0 and
    // goes from first to last, shifting the others down an index.
    path.moveKeyframe (0, key (3.0, 0.3f));
    EXPECT_EQ (times (path), (std::vector<double> { 1.0, 2.0, 3.0 }));

    // With three keyframes, 3 is the first index past the end. A move that slipped through would
    // show as a time of 0.5 in the list.
    for (int bad : { -1, 3, 100 })
    {
        path.removeKeyframe (bad);
        path.moveKeyframe (bad, key (0.5, 0.0f));
    }
    EXPECT_EQ (times (path), (std::vector<double> { 1.0, 2.0, 3.0 }));

    path.removeKeyframe (1);
    EXPECT_EQ (times (path), (std::vector<double> { 1.0, 3.0 }));
    EXPECT_EQ (path.getStartTime(), 1.0);
    EXPECT_EQ (path.getEndTime(), 3.0);

    path.clear();
    EXPECT_TRUE (path.getKeyframes().empty());
}

TEST (AutomationPath, PerpendicularDistanceMeasuresToTheSegment)
{
    const auto a = key (0.0, 0.0f, 0.0f, 0.0f), b = key (1.0, 1.0f, 0.0f, 0.0f);
    // The point is 0.3 and 0.4 away from the x axis in y and z, giving the square root of 0.09 +
    // 0.16, or 0.5. Time plays no part in the distance.
    EXPECT_NEAR (AutomationPath::perpendicularDistance (key (0, 0.5f, 0.3f, 0.4f), a, b), 0.5f, 1.0e-6f);
    // Measured to the nearer end at x 1; an endless line through both points would give 0.
    EXPECT_NEAR (AutomationPath::perpendicularDistance (key (0, 2.0f, 0.0f, 0.0f), a, b), 1.0f, 1.0e-6f); // past the end
    // Both ends coincide, so there is no direction to project on and the plain distance to the
    // point is taken: 0.5 from 0.3 and 0.4.
    EXPECT_NEAR (AutomationPath::perpendicularDistance (key (0, 0.3f, 0.4f, 0.0f), a, a), 0.5f, 1.0e-6f); // degenerate
}

TEST (AutomationPath, SimplifyDropsPointsWithinToleranceAndKeepsCorners)
{
    AutomationPath line;
    for (int i = 0; i < 5; ++i)
        line.recordPosition (i, 0.1f * (float) i, 0.5f, 0.5f);
    // The small tolerance absorbs the rounding of 0.1 in float, which may put points slightly off
    // the chord.
    line.simplify (0.001f);
    EXPECT_EQ (times (line), (std::vector<double> { 0.0, 4.0 }));

    AutomationPath pair;
    pair.recordPosition (0.0, 0.0f, 0.0f, 0.0f);
    pair.recordPosition (1.0, 1.0f, 1.0f, 1.0f);
    // The end keyframes stay however large the tolerance is.
    pair.simplify (10.0f);
    EXPECT_EQ (times (pair), (std::vector<double> { 0.0, 1.0 }));

    // A corner at t 2 stays; the slight bump at t 1 (0.01 off the chord) goes.
    AutomationPath corner;
    corner.recordPosition (0.0, 0.0f, 0.0f, 0.5f);
    corner.recordPosition (1.0, 0.25f, 0.01f, 0.5f);
    corner.recordPosition (2.0, 0.5f, 0.0f, 0.5f);
    corner.recordPosition (3.0, 0.5f, 0.5f, 0.5f);
    corner.recordPosition (4.0, 0.5f, 1.0f, 0.5f);
    // Seen from the chord between the ends, the point at t 2 is farthest, about 0.447 away, so it
    // stays and splits the path. In the first half the bump is 0.01 off, under 0.05; in the
    // second, t 3 lies on the chord.
    corner.simplify (0.05f);
    EXPECT_EQ (times (corner), (std::vector<double> { 0.0, 2.0, 4.0 }));

    // With no tolerance every point off the chord stays; exactly collinear ones still go.
    AutomationPath keepAll;
    keepAll.recordPosition (0.0, 0.0f, 0.0f, 0.5f);
    keepAll.recordPosition (1.0, 0.25f, 0.01f, 0.5f);
    keepAll.recordPosition (2.0, 0.5f, 0.0f, 0.5f);
    keepAll.simplify (0.0f);
    EXPECT_EQ (times (keepAll), (std::vector<double> { 0.0, 1.0, 2.0 }));
}

TEST (AutomationPath, SimplifyEndsOnZigzagsAndNegativeTolerances)
{
    // On a zigzag every split lands next to one end of its range, so the ranges nest one level
    // per keyframe; a negative tolerance keeps even the points that lie on their chord.
    const auto zigzag = [] (int count) {
        AutomationPath path;
        for (int i = 0; i < count; ++i)
            path.recordPosition (i, (float) i, (float) (i % 2), 0.5f);
        return path;
    };

    // Every inner point is a peak or a dip 1 away from its neighbours' line, well over 0.25, so
    // none may go. The nesting thus gets some two thousand levels deep, which simplify has to
    // survive.
    auto path = zigzag (2001);
    path.simplify (0.25f);
    EXPECT_EQ (path.getKeyframes().size(), 2001u);
    // The kept points must come out in time order, whatever order the splitting visits them in.
    EXPECT_TRUE (std::is_sorted (path.getKeyframes().begin(), path.getKeyframes().end(),
                                 [] (auto& a, auto& b) { return a.time < b.time; }));

    AutomationPath line;
    for (int i = 0; i < 5; ++i)
        line.recordPosition (i, 0.25f * (float) i, 0.5f, 0.5f);
    // Even a distance of 0 exceeds -1. Were a range without inner points judged by its distance
    // alone, it would be split without end.
    line.simplify (-1.0f);
    EXPECT_EQ (times (line), (std::vector<double> { 0.0, 1.0, 2.0, 3.0, 4.0 }));
}

TEST (AutomationPath, TreeFormKeepsTimesPositionsAndCurvesButNotHandles)
{
    AutomationPath path;
    // The numbers here are sums of powers of two, which float and double hold exactly, so the copy
    // can be compared for equality.
    auto a = key (0.25, 0.125f, 0.75f, 0.5f, Keyframe::bezier);
    a.handleOut = { 0.25f, 0.25f };
    path.addKeyframe (a);
    path.addKeyframe (key (1.5, 0.875f, 0.25f, 0.0625f));

    const auto tree = path.toValueTree();
    EXPECT_TRUE (tree.hasType (IDs::automationPath));
    ASSERT_EQ (tree.getNumChildren(), 2);
    const auto first = tree.getChild (0);
    EXPECT_TRUE (first.hasType (IDs::keyframe));
    // Time, three coordinates and the curve type make five; the handles set above are not among
    // them, so the copy has them at zero.
    ASSERT_EQ (first.getNumProperties(), 5);
    const juce::Identifier order[] { IDs::time, IDs::posX, IDs::posY, IDs::posZ, IDs::curveType };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (first.getPropertyName (i), order[i]);
    EXPECT_TRUE (first[IDs::posX].isDouble());
    EXPECT_TRUE (first[IDs::curveType].isInt());

    const AutomationPath copy (tree);
    ASSERT_EQ (copy.getKeyframes().size(), 2u);
    const auto& c = copy.getKeyframes()[0];
    EXPECT_EQ (c.time, 0.25);
    EXPECT_EQ (c.x, 0.125f);
    EXPECT_EQ (c.y, 0.75f);
    EXPECT_EQ (c.z, 0.5f);
    EXPECT_EQ (c.curveType, Keyframe::bezier);
    EXPECT_EQ (c.handleOut.x, 0.0f);
    EXPECT_EQ (copy.getKeyframes()[1].z, 0.0625f);
}

TEST (AutomationPath, ReadingATreeSkipsOtherChildrenDefaultsToZeroAndKeepsStoredOrder)
{
    // The type of the parent node does not matter to the reader; only children of type keyframe
    // count.
    juce::ValueTree node ("anything");
    node.appendChild (juce::ValueTree (IDs::keyframe, { { IDs::time, 2.0 }, { IDs::posX, 0.5 } }), nullptr);
    node.appendChild (juce::ValueTree (IDs::pathPoint, { { IDs::time, 9.0 } }), nullptr);
    node.appendChild (juce::ValueTree (IDs::keyframe), nullptr);

    AutomationPath path;
    // This earlier keyframe must vanish: reading replaces the contents rather than adding to them.
    path.recordPosition (7.0, 0.1f, 0.1f, 0.1f);
    path.fromValueTree (node);

    // Unlike addKeyframe, reading does not sort, so 2.0 stays ahead of the keyframe whose missing
    // time became 0.
    EXPECT_EQ (times (path), (std::vector<double> { 2.0, 0.0 }));
    const auto& empty = path.getKeyframes()[1];
    // Missing coordinates read as 0, not as the centre of 0.5 that evaluating an empty path gives.
    EXPECT_EQ (empty.x, 0.0f);
    EXPECT_EQ (empty.y, 0.0f);
    EXPECT_EQ (empty.curveType, 0);
}
