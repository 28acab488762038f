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

    for (const auto& candidate : candidates)
    {
        auto layout = current;
        for (auto* buses : { &layout.inputBuses, &layout.outputBuses })
            for (int i = 1; i < buses->size(); ++i)
                buses->getReference (i) = juce::AudioChannelSet::disabled();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (candidate.inputs);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (candidate.outputs);

        // A plug-in that claims a layout and then runs on another would read or write channels
        // it was not given.
        if (plugin.checkBusesLayoutSupported (layout) && plugin.setBusesLayout (layout)
            && plugin.getTotalNumInputChannels() == candidate.inputs
            && plugin.getTotalNumOutputChannels() == candidate.outputs)
            return candidate.use;
    }

    // Back to what it had, so that whoever shows it shows the plug-in as it came.
    plugin.setBusesLayout (current);
    return "it works on " + channelCount (current.getMainInputChannels()) + " in and "
           + juce::String (current.getMainOutputChannels()) + " out, not on one or two";
}
