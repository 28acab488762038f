#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Tells the views that show a hosted plug-in's editor that the instance is about to be
    destroyed, so that they close the editor first: an editor must never outlive the processor it
    edits. Effect chains call it, on the message thread, for every plug-in of a slot or a chain
    that goes. Listeners are added and removed on the message thread. */
class PluginInstanceWatch
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pluginInstanceAboutToBeDestroyed (juce::AudioProcessor& instance) = 0;
    };

    static void addListener (Listener* listener);
    static void removeListener (Listener* listener);

    /** Tells every listener (a pointer comparison each: no listener, no cost). */
    static void aboutToDestroy (juce::AudioProcessor& instance);
};
