#include "audio/HostedPlugin.h"

HostedPlugin::HostedPlugin (juce::AudioProcessor& m, PluginChannelLayout::Use u, std::unique_ptr<juce::AudioProcessor> r)
    : main (m), use (u), right (u == PluginChannelLayout::Use::dualMono ? std::move (r) : nullptr)
{
    JUCE_ASSERT_MESSAGE_THREAD
    linkParameters();
    main.getStateInformation (knownState);
    main.addListener (this);
}

HostedPlugin::~HostedPlugin()
{
    main.removeListener (this);
}

void HostedPlugin::linkParameters()
{
    if (right == nullptr)
        return;

    // Every parameter, automatable or not: the right instance must act as the left one does.
    const auto& left = main.getParameters();
    const auto& twin = right->getParameters();
    for (int i = 0; i < juce::jmin (left.size(), twin.size()); ++i)
        linked.emplace_back (left[i], twin[i]);
}

void HostedPlugin::prepareToPlay (double sampleRate, int blockSize)
{
    main.prepareToPlay (sampleRate, blockSize);
    if (right != nullptr)
        right->prepareToPlay (sampleRate, blockSize);
    readLatency();
}

void HostedPlugin::setPlayHead (juce::AudioPlayHead* playHead)
{
    main.setPlayHead (playHead);
    if (right != nullptr)
        right->setPlayHead (playHead);
}

void HostedPlugin::readLatency() noexcept
{
    // The right instance of a one-channel plug-in runs as the left one does.
    reportedLatency.store (juce::jmax (0, main.getLatencySamples()));
}

void HostedPlugin::releaseResources()
{
    main.releaseResources();
    if (right != nullptr)
        right->releaseResources();
}

void HostedPlugin::reset()
{
    main.reset();
    if (right != nullptr)
        right->reset();
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    using Use = PluginChannelLayout::Use;

    // Edits that arrive while the plug-in runs are left for its next call.
    const auto seen = edits.load();
    const auto n = buffer.getNumSamples();
    const auto stereo = buffer.getNumChannels() > 1;

    switch (use)
    {
        case Use::stereo:
            main.processBlock (buffer, midi);
            break;

        case Use::monoIn:
            if (stereo)
            {
                juce::FloatVectorOperations::add (buffer.getWritePointer (0), buffer.getReadPointer (1), n);
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (0), 0.5f, n);
            }
            main.processBlock (buffer, midi);
            break;

        case Use::monoOut:
            main.processBlock (buffer, midi);
            if (stereo)
                buffer.copyFrom (1, 0, buffer, 0, 0, n);
            break;

        case Use::dualMono:
        {
            // Views of one channel each: up to 32 channels an AudioBuffer refers to them
            // without allocating.
            auto* const* channels = buffer.getArrayOfWritePointers();
            juce::AudioBuffer<float> left (channels, 1, n);
            main.processBlock (left, midi);

            if (right != nullptr && stereo)
            {
                for (const auto& [m, r] : linked)
                    if (const auto value = m->getValue(); value != r->getValue())
                        r->setValue (value);

                midi.clear();
                juce::AudioBuffer<float> rightChannel (channels + 1, 1, n);
                right->processBlock (rightChannel, midi);
            }
            break;
        }
    }

    processedEdits.store (seen);
}

void HostedPlugin::setParameter (int index, float normalisedValue) noexcept
{
    for (auto* instance : { &main, right.get() })
    {
        if (instance == nullptr)
            continue;
        // setValue, not setValueNotifyingHost: the render calls this every block, and notifying
        // takes the parameter's listener lock. The plug-in's own editor follows through its
        // controller.
        const auto& parameters = instance->getParameters();
        if (juce::isPositiveAndBelow (index, parameters.size()))
            parameters[index]->setValue (normalisedValue);
    }
    edits.fetch_add (1);
}

void HostedPlugin::processSilence (int numSamples)
{
    silence.setSize (2, juce::jmax (1, numSamples), false, false, true);
    silence.clear();
    juce::MidiBuffer midi;
    process (silence, midi);
}

bool HostedPlugin::takeOwnChange (bool waitForQuiet) noexcept
{
    const auto fresh = changedByItself.exchange (false);
    if (waitForQuiet && fresh)
    {
        changePending = true;
        return false;
    }

    const auto changed = fresh || changePending;
    changePending = false;
    return changed;
}

void HostedPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
        readLatency();

    // A program change shows in the parameters it moves. The host reports a program change
    // also for a new latency or a new bus layout, which change nothing a session keeps.
    if (details.nonParameterStateChanged)
        noteOwnChange();
}

void HostedPlugin::noteOwnChange() noexcept
{
    edits.fetch_add (1);
    changedByItself.store (true);
}
