#pragma once

#include "audio/PluginChannelLayout.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/** What an effect slot keeps beside a hosted plug-in's instance (the slot's processor): how it
    feeds the plug-in the chain's channels, the second instance of a plug-in that takes one
    channel, and what the plug-in did by itself.

    A plug-in that takes one channel runs as two instances, left and right. The slot's instance
    is the one the user sees: its editor, its parameters and its state are the plug-in's. The
    right instance starts in the same state and takes every parameter value of the left one
    before it runs, so the two act as one.

    Many plug-ins hand an edit made in their editor to their processing side only inside their
    next process call, and their saved state is what the processing side knows: the record counts
    the edits made since the last process call, so that a state taken while none runs (the
    transport stopped, the slot off) can be brought up to date first (processSilence).

    It also notes when the plug-in changes by itself, through its own editor (a parameter moved,
    a gesture, a state change it reports), so that the document can follow. */
class HostedPlugin : private juce::AudioProcessorListener
{
public:
    /** `main`: the slot's instance, its buses set for `use`; `right`: for Use::dualMono, a
        second instance of the plug-in in the same state, its buses set alike. Message thread. */
    HostedPlugin (juce::AudioProcessor& main, PluginChannelLayout::Use use, std::unique_ptr<juce::AudioProcessor> right);
    ~HostedPlugin() override;

    PluginChannelLayout::Use getUse() const noexcept { return use; }
    int getChannelsNeeded() const noexcept { return use == PluginChannelLayout::Use::dualMono ? 1 : 2; }
    juce::AudioProcessor* getRightInstance() const noexcept { return right.get(); }

    // Message thread.
    void prepareToPlay (double sampleRate, int blockSize);
    void releaseResources();
    void reset();

    /** Audio thread (or the message thread with the render kept out): runs the plug-in in place
        over a chain's buffer of at least getChannelsNeeded() channels. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    /** Sets a parameter of the plug-in (of both instances), normalised; out of range does
        nothing. Any thread. */
    void setParameter (int index, float normalisedValue) noexcept;

    /** Whether the plug-in was given something (by its editor or the host) that its processing
        side has not taken in a process call since. */
    bool hasUnprocessedEdits() const noexcept { return processedEdits.load() != edits.load(); }

    /** Message thread, with the render kept out: one block of silence, so that its processing
        side takes what it was given. Needs no lock while no render can reach the plug-in. */
    void processSilence (int numSamples);

    /** Message thread. Whether the plug-in changed something by itself since the last call:
        with `waitForQuiet`, a change is reported only by the first call that follows it with no
        newer change in between, so that a drag in its editor is reported once it ends. */
    bool takeOwnChange (bool waitForQuiet) noexcept;

    /** Message thread: tells both instances where the transport stands (see TransportPlayHead). */
    void setPlayHead (juce::AudioPlayHead* playHead);

    /** The latency the plug-in reported last, in samples: read when it is prepared and whenever
        it reports a change. Any thread. */
    int getReportedLatency() const noexcept { return reportedLatency.load(); }
    /** The latency the render makes up for; it takes the reported one only when the host has
        made room for it (takeReportedLatency). Any thread. */
    int getRenderLatency() const noexcept { return renderLatency.load(); }
    /** Message thread: the render makes up for the reported latency from its next block on.
        Returns whether that changed anything. */
    bool takeReportedLatency() noexcept
    {
        const auto latest = reportedLatency.load();
        return renderLatency.exchange (latest) != latest;
    }

    /** Message thread: the state last taken from it, or given to it (see rememberState). */
    const juce::MemoryBlock& getKnownState() const noexcept { return knownState; }
    void rememberState (juce::MemoryBlock state) { knownState = std::move (state); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { noteOwnChange(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { noteOwnChange(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { noteOwnChange(); }
    /** Any thread: an atomic or two, nothing more. */
    void noteOwnChange() noexcept;
    void linkParameters();
    void readLatency() noexcept;

    juce::AudioProcessor& main;
    const PluginChannelLayout::Use use;
    const std::unique_ptr<juce::AudioProcessor> right;
    std::vector<std::pair<juce::AudioProcessorParameter*, juce::AudioProcessorParameter*>> linked; // main, right
    juce::AudioBuffer<float> silence;

    std::atomic<juce::uint32> edits { 0 }, processedEdits { 0 };
    std::atomic<bool> changedByItself { false };
    std::atomic<int> reportedLatency { 0 }, renderLatency { 0 };
    bool changePending = false;
    juce::MemoryBlock knownState;

    JUCE_DECLARE_NON_COPYABLE (HostedPlugin)
};
