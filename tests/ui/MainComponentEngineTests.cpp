/*
 * Checks that the audio engine holds one chain for each object of the active space and follows a
 * change of space. The composition is edited directly, without undo, and the engine's counts are
 * read right after each edit. The second test also hands the engine an offline device, because
 * cross-fades are expected only from a prepared engine.
 */
#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "support/OfflineAudioDevice.h"
#include "ui/shell/MainComponent.h"

#include <gtest/gtest.h>

TEST (MainComponentEngine, TheEngineFollowsTheActiveSpace)
{
    juce::AudioDeviceManager devices; // no device: the callback is registered, nothing runs
    MainComponent main (devices);
    auto& composition = main.getComposition();

    composition.getActiveSpaceState().getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault ("One", SpaceObjectType::WaveLooper), nullptr);
    EXPECT_EQ (main.getAudioEngine().getNumChains(), 1);

    auto second = Space::createDefault ("Two", juce::Colours::grey);
    second.getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault ("A", SpaceObjectType::GrainCloud), nullptr);
    second.getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault ("B", SpaceObjectType::Path), nullptr);
    // Adding a space doesn't touch the engine; its two objects count only once the space is made
    // active.
    composition.addSpace (second, -1);
    composition.setActiveSpaceIndex (1);
    EXPECT_EQ (main.getAudioEngine().getNumChains(), 2);

    composition.setActiveSpaceIndex (0);
    EXPECT_EQ (main.getAudioEngine().getNumChains(), 1);
}

TEST (MainComponentEngine, AShiftedIndexOfTheSameSpaceLeavesTheSoundAlone)
{
    juce::AudioDeviceManager devices;
    MainComponent main (devices);
    auto& composition = main.getComposition();
    auto& engine = main.getAudioEngine();
    OfflineAudioDevice device (48000.0, 512); // a prepared engine cross-fades
    engine.audioDeviceAboutToStart (&device);

    auto second = Space::createDefault ("Two", juce::Colours::grey);
    for (auto* name : { "A", "B" })
        second.getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault (name, SpaceObjectType::WaveLooper), nullptr);
    composition.addSpace (second, -1);

    // With no fade time the switch is complete at once, so a fade seen later can't be left over
    // from this one.
    engine.setCrossfadeTime (0.0f);
    composition.setActiveSpaceIndex (1);
    ASSERT_EQ (engine.getNumChains(), 2);
    ASSERT_FALSE (engine.isCrossfadeActive());

    // A space inserted in front shifts the index; announcing the played space at its new index
    // must not rebuild it or fade it against itself.
    engine.setCrossfadeTime (0.3f);
    composition.addSpace (Space::createDefault ("Front", juce::Colours::grey), 0);
    // The insertion at 0 moved "Two" from index 1 to 2, so this names the space already playing.
    composition.setActiveSpaceIndex (2);
    EXPECT_EQ (engine.getNumChains(), 2);
    EXPECT_FALSE (engine.isCrossfadeActive());
    EXPECT_EQ (engine.getNumFadingChains(), 0);

    // A real change still fades.
    composition.setActiveSpaceIndex (0);
    // Index 0 is now "Front", which has no objects: no chains play, and the two of "Two" fade out.
    EXPECT_EQ (engine.getNumChains(), 0);
    EXPECT_TRUE (engine.isCrossfadeActive());
    EXPECT_EQ (engine.getNumFadingChains(), 2);
    engine.audioDeviceStopped();
}
