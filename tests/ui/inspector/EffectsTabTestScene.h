#pragma once

#include "audio/EngineScene.h"
#include "audio/PluginManager.h"
#include "support/MessagePump.h"
#include "ui/inspector/EffectsTabContent.h"

/** An engine scene with one playing DC object and an effects tab showing that object's chain. */
struct EffectsTabScene
{
    explicit EffectsTabScene (PluginManager* plugins = nullptr)
        : scene (enginetest::kRate, enginetest::kBlock, plugins), tab (scene.composition, scene.engine, plugins)
    {
        object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 1.0f, 1.0f, scene.dcFile (0.02f, 2, 5.0));
        scene.startPlaying();
        tab.setSize (320, 400);
        tab.setFXChain (object);
    }

    /** Delivers the tab's posted work. */
    static void flush()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    /** The mean output level of channel 0 after the ramps of the last change have settled. */
    float level()
    {
        scene.device.render (10);
        const auto out = scene.device.render (4);
        return out.getMagnitude (0, 0, out.getNumSamples());
    }

    juce::UndoManager& undo() { return scene.undo; }
    juce::ValueTree chain() const { return object.getChildWithName (IDs::fxChain); }
    juce::ValueTree effect (int i) const { return chain().getChild (i); }
    EffectsTabContent::EffectSlotComponent& slot (int i) { return *tab.getSlot (i); }

    /** Clicks a button as the user does, then delivers what the click posted. */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        flush();
    }

    enginetest::EngineScene scene;
    juce::ValueTree object;
    EffectsTabContent tab;
};
