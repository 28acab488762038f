#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "ui/shell/MainComponent.h"

#include <gtest/gtest.h>

TEST (MainComponentEngine, TheEngineFollowsTheActiveSpace)
{
    juce::AudioDeviceManager devices; // no device: the callback is registered, nothing runs
    MainComponent main (devices);
    auto& composition = main.getComposition();

    composition.getActiveSpaceState().getChildWithName (IDs::objects).appendChild (
        SpaceObject::createDefault ("One", SpaceObjectType::WaveLooper), nullptr);
    EXPECT_EQ (main.getAudioEngine().getNumChains(), 1);

    auto second = Space::createDefault ("Two", juce::Colours::grey);
    second.getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault ("A", SpaceObjectType::GrainCloud), nullptr);
    second.getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault ("B", SpaceObjectType::Path), nullptr);
    composition.addSpace (second, -1);
    composition.setActiveSpaceIndex (1);
    EXPECT_EQ (main.getAudioEngine().getNumChains(), 2);

    composition.setActiveSpaceIndex (0);
    EXPECT_EQ (main.getAudioEngine().getNumChains(), 1);
}
