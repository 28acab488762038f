#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <sys/types.h>

/** A JACK server of the test's own: jackd with its dummy driver (no sound card), 48 kHz in
    blocks of 512, under a server name nobody else uses, so it never meets a user's server (nor
    the tests of another run). It is a child of this test, dies with it, and is stopped when this
    goes out of scope, whatever the test found. */
class JackServer
{
public:
    /** Starts it and waits until it takes clients; see isRunning. */
    JackServer();
    ~JackServer();

    bool isRunning() const noexcept { return pid > 0; }
    const juce::String& getName() const noexcept { return name; }

    /** The entry that has a program's JACK clients use this server: "JACK_DEFAULT_SERVER=...". */
    juce::String environmentEntry() const { return "JACK_DEFAULT_SERVER=" + name; }

    /** JUCE's JACK devices of this test program use the server while this lives. */
    class UsedHere
    {
    public:
        explicit UsedHere (const JackServer&);
        ~UsedHere();

    private:
        juce::String before;
    };

    /** Ends it, as a user stopping it does (SIGTERM) or, with `kill`, as a crash does (SIGKILL),
        waits until it is gone, and removes what it leaves in /dev/shm under its name. */
    bool stop (bool kill = false);
    /** Starts it again under the same name. */
    bool start();

    /** Why no JACK server can run here (no jackd); empty when one can. */
    static juce::String whyItCannotRun();

    /** The port names of `client` ("Tolvo:out_1", ...) on this server; empty while it has none. */
    juce::StringArray portsOf (const juce::String& client) const;

    /** The clients that have ports on this server ("system", "Tolvo", ...), each once, as
        jack_lsp lists them. */
    juce::StringArray clients() const;

    /** Connects (or disconnects) an output port to an input port, as a patchbay does. */
    bool connect (const juce::String& from, const juce::String& to, bool connected = true) const;

private:
    void removeLeftovers() const;

    juce::String name;
    juce::TemporaryFile log { "jackd.log" };
    pid_t pid = -1;
    bool killed = false; // its last end

    JUCE_DECLARE_NON_COPYABLE (JackServer)
};

/** A JACK client of the test's own that records what `sources` (output ports, one per channel)
    play, from the moment it is connected until `frames` frames are taken. */
class JackCapture
{
public:
    JackCapture (const JackServer& server, const juce::StringArray& sources, int frames);
    ~JackCapture();

    /** True once the client runs and every source is connected to it. */
    bool isConnected() const noexcept { return connected; }

    /** Waits until the take is complete; false when it was not within `timeoutMs`. */
    bool waitUntilFull (int timeoutMs) const;

    /** The take: complete once waitUntilFull says so. */
    const juce::AudioBuffer<float>& getTake() const noexcept { return take; }

private:
    static int process (juce::uint32 frames, void* self);

    juce::AudioBuffer<float> take;
    std::atomic<bool> recording { false }; // set once every source is connected
    std::atomic<int> taken { 0 };
    void* client = nullptr;
    juce::Array<void*> ports;
    bool connected = false;

    JUCE_DECLARE_NON_COPYABLE (JackCapture)
};
