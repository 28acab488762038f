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
    before it runs, and its whole state whenever the left one changes by itself (what a plug-in
    keeps outside its parameters: a program, a loaded file, a mode), so the two act as one.

    A plug-in with buses beyond its main ones (a side-chain input, further outputs) runs with
    all of them on where it allows it: a host hands a bus that is off no channels at all. They
    get silence in, and what they give out is not heard.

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

    /** Message thread: gives the right instance the whole state of the slot's instance, so
        that what it keeps outside its parameters (a program, a loaded file, a mode) acts on
        both channels. The render may be running it: a VST3 plug-in takes a state while it
        plays, as it does from its own editor. Nothing without a right instance. */
    void shareStateWithRight();

    /** Message thread: after the plug-in reported a program change, hands its processing side
        (of both instances) every parameter value its edit controller moved since the last time.
        Many plug-ins load a program in their edit controller alone: without this the program
        shows in their window but neither sounds nor is saved. The change then counts as one the
        plug-in made by itself (takeOwnChange). Nothing when no program change was reported. */
    void passOnProgramChange();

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
    /** Runs one instance over `view` (the channels its main buses take, then what it gives back
        in place); a plug-in with buses beyond its main ones runs in `wide`, where those get
        silence in and a place to write that nobody hears. */
    void run (juce::AudioProcessor& instance, juce::AudioBuffer<float>& view, juce::MidiBuffer& midi) noexcept;

    juce::AudioProcessor& main;
    const PluginChannelLayout::Use use;
    const std::unique_ptr<juce::AudioProcessor> right;
    std::vector<std::pair<juce::AudioProcessorParameter*, juce::AudioProcessorParameter*>> linked; // main, right
    juce::AudioBuffer<float> silence;
    juce::AudioBuffer<float> wide; // every channel of every bus, prepared: none when it has only main buses
    int mainInputs = 0, mainOutputs = 0;

    std::atomic<juce::uint32> edits { 0 }, processedEdits { 0 };
    std::atomic<bool> changedByItself { false };
    std::atomic<int> reportedLatency { 0 }, renderLatency { 0 };
    std::atomic<bool> programChanged { false };
    std::vector<float> passedOn[2]; // the values last passed on, by instance (main, right)
    bool changePending = false;
    juce::MemoryBlock knownState;

    JUCE_DECLARE_NON_COPYABLE (HostedPlugin)
};
