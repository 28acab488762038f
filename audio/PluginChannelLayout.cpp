#include "audio/PluginChannelLayout.h"

namespace
{
juce::String channelCount (int n)
{
    return juce::String (n) + (n == 1 ? " channel" : " channels");
}
} // namespace

PluginChannelLayout PluginChannelLayout::choose (juce::AudioProcessor& plugin)
{
    const auto current = plugin.getBusesLayout();

    if (current.inputBuses.isEmpty())
        return juce::String ("it has no audio input");
    if (current.outputBuses.isEmpty())
        return juce::String ("it has no audio output");

    struct Candidate
    {
        int inputs, outputs;
        Use use;
    };
    static constexpr Candidate candidates[] = { { 2, 2, Use::stereo },
                                                { 1, 1, Use::dualMono },
                                                { 1, 2, Use::monoIn },
                                                { 2, 1, Use::monoOut } };

    // Every other bus (a side-chain, further outputs) on where the plug-in lets it be: a host
    // hands a bus that is off no channels at all, which a plug-in that reads or writes it
    // without looking would crash on. The chain gives an enabled one silence, or a place to
    // write that nobody hears.
    for (const bool otherBusesOn : { true, false })
    {
        for (const auto& candidate : candidates)
        {
            auto layout = current;
            for (const bool isInput : { true, false })
            {
                auto& buses = isInput ? layout.inputBuses : layout.outputBuses;
                for (int i = 1; i < buses.size(); ++i)
                {
                    auto& set = buses.getReference (i);
                    if (! otherBusesOn)
                        set = juce::AudioChannelSet::disabled();
                    else if (set.isDisabled())
                        if (const auto* bus = plugin.getBus (isInput, i))
                            set = bus->getLastEnabledLayout().isDisabled() ? bus->getDefaultLayout() : bus->getLastEnabledLayout();
                }
            }
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (candidate.inputs);
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (candidate.outputs);

            // A plug-in that claims a layout and then runs on another would read or write
            // channels it was not given.
            if (plugin.checkBusesLayoutSupported (layout) && plugin.setBusesLayout (layout)
                && plugin.getMainBusNumInputChannels() == candidate.inputs
                && plugin.getMainBusNumOutputChannels() == candidate.outputs)
                return candidate.use;
        }
    }

    // Back to what it had, so that whoever shows it shows the plug-in as it came.
    plugin.setBusesLayout (current);
    return "it works on " + channelCount (current.getMainInputChannels()) + " in and "
           + juce::String (current.getMainOutputChannels()) + " out, not on one or two";
}

juce::StringArray PluginChannelLayout::describeUnheard (const juce::AudioProcessor& plugin)
{
    juce::StringArray notes;
    if (const auto sideChains = plugin.getBusCount (true) - 1; sideChains == 1)
        notes.add ("Its side-chain input hears silence");
    else if (sideChains > 1)
        notes.add ("Its " + juce::String (sideChains) + " side-chain inputs hear silence");

    if (const auto outputs = plugin.getBusCount (false); outputs > 1)
        notes.add ("Only the first of " + juce::String (outputs) + " outputs is heard");
    return notes;
}

juce::String PluginChannelLayout::describeChannels (const juce::PluginDescription& type)
{
    if (type.numInputChannels <= 0)
        return "no audio in, " + juce::String (type.numOutputChannels) + " out";
    return juce::String (type.numInputChannels) + " in, " + juce::String (type.numOutputChannels) + " out";
}
