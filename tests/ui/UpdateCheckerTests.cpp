#include <gtest/gtest.h>

#include "ui/shell/UpdateChecker.h"

TEST (UpdateChecker, NewerVersionComparesTheFirstThreePartsAsNumbers)
{
    const struct
    {
        const char* latest;
        const char* current;
        bool newer;
    } cases[] {
        { "1.0.1", "1.0.0", true },
        { "1.10.0", "1.9.0", true }, // numbers, not text
        { "2", "1.9.9", true },
        { "1.0.0", "1.0.0", false },
        { "0.9.9", "1.0.0", false },
        { "1.0", "1.0.0", false },     // a missing part counts as 0
        { "1.0.0.7", "1.0.0", false }, // a fourth part is not looked at
        { "", "1.0.0", false },
        { "garbage", "1.0.0", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::isNewerVersion (c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
}
