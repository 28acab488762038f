/*
 * Keeps one list of listeners for the whole process, created on first use, and calls them
 * synchronously, so all have returned before aboutToDestroy does.
 */
#include "audio/PluginInstanceWatch.h"

namespace
{
juce::ListenerList<PluginInstanceWatch::Listener>& listeners()
{
    static juce::ListenerList<PluginInstanceWatch::Listener> list;
    return list;
}
} // namespace

void PluginInstanceWatch::addListener (Listener* listener)
{
    listeners().add (listener);
}

void PluginInstanceWatch::removeListener (Listener* listener)
{
    listeners().remove (listener);
}

void PluginInstanceWatch::aboutToDestroy (juce::AudioProcessor& instance)
{
    // Without listeners the thread is not checked either.
    if (listeners().isEmpty())
        return;

    JUCE_ASSERT_MESSAGE_THREAD
    listeners().call ([&instance] (Listener& l) { l.pluginInstanceAboutToBeDestroyed (instance); });
}
