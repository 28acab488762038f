#include "audio/HostedPlugin.h"

HostedPlugin::HostedPlugin (juce::AudioProcessor& m, PluginChannelLayout::Use u, std::unique_ptr<juce::AudioProcessor> r)
    : main (m), use (u), right (u == PluginChannelLayout::Use::dualMono ? std::move (r) : nullptr)
{
    JUCE_ASSERT_MESSAGE_THREAD
    linkParameters();
    for (auto* instance : { &main, right.get() })
        if (instance != nullptr)
            for (auto* parameter : instance->getParameters())
                passedOn[instance == &main ? 0 : 1].push_back (parameter->getValue());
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
    mainInputs = main.getMainBusNumInputChannels();
    mainOutputs = main.getMainBusNumOutputChannels();
    if (main.getBusCount (true) > 1 || main.getBusCount (false) > 1)
        wide.setSize (juce::jmax (main.getTotalNumInputChannels(), main.getTotalNumOutputChannels()), juce::jmax (1, blockSize));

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

void HostedPlugin::run (juce::AudioProcessor& instance, juce::AudioBuffer<float>& view, juce::MidiBuffer& midi) noexcept
{
    if (wide.getNumChannels() == 0)
    {
        instance.processBlock (view, midi);
        return;
    }

    // In pieces of the prepared length; the render never hands more.
    const auto inputs = juce::jmin (mainInputs, view.getNumChannels());
    const auto outputs = juce::jmin (mainOutputs, view.getNumChannels());
    for (int start = 0; start < view.getNumSamples(); start += wide.getNumSamples())
    {
        const auto n = juce::jmin (wide.getNumSamples(), view.getNumSamples() - start);
        // A view of the prepared channels: up to 32 an AudioBuffer refers to without allocating.
        juce::AudioBuffer<float> all (wide.getArrayOfWritePointers(), wide.getNumChannels(), n);
        for (int c = 0; c < all.getNumChannels(); ++c)
            if (c < inputs)
                all.copyFrom (c, 0, view, c, start, n);
            else
                all.clear (c, 0, n);

        instance.processBlock (all, midi);

        for (int c = 0; c < outputs; ++c)
            view.copyFrom (c, start, all, c, 0, n);
    }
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
            run (main, buffer, midi);
            break;

        case Use::monoIn:
            if (stereo)
            {
                juce::FloatVectorOperations::add (buffer.getWritePointer (0), buffer.getReadPointer (1), n);
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (0), 0.5f, n);
            }
            run (main, buffer, midi);
            break;

        case Use::monoOut:
            run (main, buffer, midi);
            if (stereo)
                buffer.copyFrom (1, 0, buffer, 0, 0, n);
            break;

        case Use::dualMono:
        {
            // Views of one channel each: up to 32 channels an AudioBuffer refers to them
            // without allocating.
            auto* const* channels = buffer.getArrayOfWritePointers();
            juce::AudioBuffer<float> left (channels, 1, n);
            run (main, left, midi);

            if (right != nullptr && stereo)
            {
                for (const auto& [m, r] : linked)
                    if (const auto value = m->getValue(); value != r->getValue())
                        r->setValue (value);

                midi.clear();
                juce::AudioBuffer<float> rightChannel (channels + 1, 1, n);
                run (*right, rightChannel, midi);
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

void HostedPlugin::passOnProgramChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! programChanged.exchange (false))
        return;

    // Only the values that moved: setting the program itself again may load it again, over
    // what the user set since.
    for (auto* instance : { &main, right.get() })
    {
        if (instance == nullptr)
            continue;
        auto& known = passedOn[instance == &main ? 0 : 1];
        const auto& parameters = instance->getParameters();
        for (int i = 0; i < juce::jmin (parameters.size(), (int) known.size()); ++i)
        {
            if (const auto value = parameters[i]->getValue(); value != known[(size_t) i])
            {
                known[(size_t) i] = value;
                parameters[i]->setValue (value);
            }
        }
    }
    noteOwnChange();
}

void HostedPlugin::shareStateWithRight()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (right == nullptr)
        return;

    juce::MemoryBlock state;
    main.getStateInformation (state);
    if (state.getSize() > 0)
        right->setStateInformation (state.getData(), (int) state.getSize());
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

    // A program change shows in the parameters it moves, once they are passed on to the
    // processing side. The host reports a program change also for a new latency or a new bus
    // layout, which move no parameter.
    if (details.programChanged)
        programChanged.store (true);
    if (details.nonParameterStateChanged)
        noteOwnChange();
}

void HostedPlugin::noteOwnChange() noexcept
{
    edits.fetch_add (1);
    changedByItself.store (true);
}
