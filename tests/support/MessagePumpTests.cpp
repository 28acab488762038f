#include <gtest/gtest.h>

#include "support/MessagePump.h"

TEST (MessagePump, WhatWasPostedBeforeAWaitIsDeliveredHoweverLateTheWaitBegins)
{
    // A time already used up stands for a test thread that a loaded machine lets run again only
    // after its wait was over: the messages posted before it still arrive, and those they post.
    int delivered = 0;
    juce::MessageManager::callAsync ([&] { ++delivered; });
    juce::MessageManager::callAsync ([&] {
        ++delivered;
        juce::MessageManager::callAsync ([&] { ++delivered; });
    });

    pumpMessagesFor (0);
    EXPECT_EQ (delivered, 3);

    juce::MessageManager::callAsync ([&] { ++delivered; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return delivered == 4; }, 0));
    EXPECT_FALSE (pumpMessagesUntil ([&] { return delivered == 5; }, 0)) << "nothing more was posted";
}
