#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** How an effect chain feeds a hosted plug-in its two channels, as the plug-in's main buses
    allow. A chain runs after the object's panning (or on the whole stereo mix), so a plug-in
    that takes one channel runs once per channel, keeping where the sound stands; a plug-in that
    takes one channel in and gives two gets the two channels' mean. */
class PluginChannelLayout
{
public:
    enum class Use
    {
        stereo,   // two channels in, two out
        dualMono, // one in, one out: an instance per channel, sharing one state and one editor
        monoIn,   // one in, two out: the mean of the two channels in
        monoOut   // two in, one out: its output on both channels
    };

    /** Sets the plug-in's main buses for the first use it accepts, in the order above, with
        every other bus (a side-chain, further outputs) on where the plug-in allows it, else off.
        Message thread, before the plug-in is prepared. */
    static PluginChannelLayout choose (juce::AudioProcessor& plugin);

    /** What of a plug-in the chain cannot let be heard, in words for its slot ("Its side-chain
        input hears silence", "Only the first of 3 outputs is heard"); empty for none. */
    static juce::StringArray describeUnheard (const juce::AudioProcessor& plugin);

    /** The channels a scanned plug-in takes and gives, all buses together ("2 in, 6 out"). */
    static juce::String describeChannels (const juce::PluginDescription& type);

    bool isUsable() const noexcept { return usable; }
    Use getUse() const noexcept { return use; }
    /** Why no use fits, in words for the user ("it has no audio input"); empty when one does. */
    const juce::String& getReason() const noexcept { return reason; }

private:
    PluginChannelLayout (Use u) : usable (true), use (u) {}
    PluginChannelLayout (juce::String why) : reason (std::move (why)) {}

    bool usable = false;
    Use use = Use::stereo;
    juce::String reason;
};
