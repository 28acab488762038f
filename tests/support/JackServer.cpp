/*
 * Runs a jackd child process under a name unique to this test process and talks to it through JACK
 * clients. Starting forks the child, then probes until a client is accepted; stopping signals the
 * child, reaps it and clears its files from /dev/shm. The shared state is pid: positive while a
 * child is held, -1 otherwise, and both start and stop return early on it. Port queries and
 * connections open a client for one call, while a capture keeps its client for its lifetime and
 * fills its buffer from JACK's process callback.
 */
#include "support/JackServer.h"

#include "support/X11Windows.h"

#include <jack/jack.h>

#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
void quiet (const char*) {}

/** libjack's complaints go to standard error: a test that looks for a server before it takes
    clients would fill its output with them. */
void silenceJackLibrary()
{
    static const bool silenced = [] {
        jack_set_error_function (quiet);
        jack_set_info_function (quiet);
        return true;
    }();
    juce::ignoreUnused (silenced);
}

// JackNoStartServer makes a missing server a plain failure instead of launching one, and
// JackServerName makes libjack read the extra name argument. A non-null result must be closed by
// the caller.
jack_client_t* openClient (const juce::String& server, const char* clientName)
{
    silenceJackLibrary();
    jack_status_t status {};
    return jack_client_open (clientName, (jack_options_t) (JackNoStartServer | JackServerName), &status, server.toRawUTF8());
}

// Success also reaps the child, so its pid must not be waited for or signalled afterwards.
bool hasEnded (pid_t pid, int timeoutMs)
{
    int status = 0;
    return x11test::waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, timeoutMs);
}
} // namespace

JackServer::JackServer()
{
    // The count tells servers of one process apart: process 4711 names its first two
    // tolvo-test-4711-1 and tolvo-test-4711-2.
    static std::atomic<int> count { 0 };
    name = "tolvo-test-" + juce::String ((int) ::getpid()) + "-" + juce::String (++count);
    start();
}

JackServer::~JackServer()
{
    // Shared memory of a server that was killed is taken back by the next one that starts.
    if (killed)
        start();
    stop (false);
}

JackServer::UsedHere::UsedHere (const JackServer& server)
    : before (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}))
{
    ::setenv ("JACK_DEFAULT_SERVER", server.getName().toRawUTF8(), 1);
}

JackServer::UsedHere::~UsedHere()
{
    ::setenv ("JACK_DEFAULT_SERVER", before.toRawUTF8(), 1);
}

juce::String JackServer::whyItCannotRun()
{
    juce::ChildProcess which;
    if (! which.start (juce::StringArray { "sh", "-c", "command -v jackd" }) || which.readAllProcessOutput().trim().isEmpty())
        return "needs jackd (the jackd2 package)";
    return {};
}

bool JackServer::start()
{
    if (isRunning())
        return true;

    // Everything the child needs is made before the fork: only async-signal-safe calls after it.
    std::vector<std::string> args { "jackd", "--no-realtime", "--name", name.toStdString(),
                                    // A slow build (a sanitizer's) must not be thrown out, nor
                                    // have its late blocks dropped: the server waits for them.
                                    "--timeout", "5000", "--sync", "--port-max", "64",
                                    "-d", "dummy", "-r", "48000", "-p", "512", "-C", "0", "-P", "2" };
    // These pointers refer into the strings of args, which must stay unchanged until the exec.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    const auto logPath = log.getFile().getFullPathName().toStdString();
    // Taken before the fork so the child can notice a parent that died before prctl took effect;
    // no death signal would come for that one.
    const pid_t parent = ::getpid();

    pid = ::fork();
    if (pid == 0)
    {
        // Never outlives the test, even one that crashes.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit (127);
        const int out = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0)
        {
            ::dup2 (out, STDOUT_FILENO);
            ::dup2 (out, STDERR_FILENO);
        }
        ::execvp ("jackd", argv.data());
        ::_exit (127);
    }
    if (pid < 0)
        return false;

    // Up once it takes a client; a jackd that ended (it could not start) gives up at once.
    const bool up = x11test::waitFor ([this] {
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            // The child is already reaped here. Returning true only ends the wait early; the -1
            // marks the start as failed.
            pid = -1;
            return true;
        }
        if (auto* probe = openClient (name, "tolvo-test-probe"))
        {
            jack_client_close (probe);
            return true;
        }
        return false;
    },
                                      10000);
    if (! up || pid < 0)
    {
        // A pid still positive means the time ran out with the child alive, so it is killed and
        // reaped.
        if (pid > 0)
            stop (true);
        return false;
    }
    return true;
}

bool JackServer::stop (bool kill)
{
    if (! isRunning())
        return true;

    ::kill (pid, kill ? SIGKILL : SIGTERM);
    if (! hasEnded (pid, 10000))
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        // Recorded as a kill even if SIGTERM was asked for, so the destructor starts the server
        // once more to take back shared memory.
        kill = true;
    }
    pid = -1;
    killed = kill;
    removeLeftovers();
    return true;
}

void JackServer::removeLeftovers() const
{
    // Its socket, and the semaphores of the clients still connected when it ended.
    const auto uid = std::to_string (::getuid());
    // For user 1000 and server tolvo-test-4711-1 the prefixes are jack_tolvo-test-4711-1_1000_ and
    // jack_sem.1000_tolvo-test-4711-1_. The underscore after the name keeps server 1 from matching
    // the files of server 10.
    const auto server = name.toStdString();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator ("/dev/shm", ignored))
    {
        const auto file = entry.path().filename().string();
        if (file.starts_with ("jack_" + server + "_" + uid + "_") || file.starts_with ("jack_sem." + uid + "_" + server + "_"))
            std::filesystem::remove (entry.path(), ignored);
    }
}

// The client name becomes part of a regular expression, which lets clients() pass a pattern for
// any name.
juce::StringArray JackServer::portsOf (const juce::String& client) const
{
    juce::StringArray names;
    auto* looker = openClient (name, "tolvo-test-looker");
    if (looker == nullptr)
        return names;

    if (const char** ports = jack_get_ports (looker, (client + ":.*").toRawUTF8(), nullptr, 0))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            names.add (juce::String::fromUTF8 (*port));
        // The array belongs to libjack's allocator; the names were copied into strings before it
        // is freed.
        jack_free (ports);
    }
    jack_client_close (looker);
    return names;
}

juce::StringArray JackServer::clients() const
{
    juce::StringArray names;
    // system:playback_1 and system:playback_2 both give system, which is added once. The looking
    // client registers no ports, so it does not list itself.
    for (const auto& port : portsOf ("[^:]*"))
        names.addIfNotAlreadyThere (port.upToFirstOccurrenceOf (":", false, false));
    return names;
}

bool JackServer::connect (const juce::String& from, const juce::String& to, bool connected) const
{
    auto* patchbay = openClient (name, "tolvo-test-patchbay");
    if (patchbay == nullptr)
        return false;

    const int result = connected ? jack_connect (patchbay, from.toRawUTF8(), to.toRawUTF8())
                                 : jack_disconnect (patchbay, from.toRawUTF8(), to.toRawUTF8());
    jack_client_close (patchbay);
    return result == 0;
}

//==============================================================================================
JackCapture::JackCapture (const JackServer& server, const juce::StringArray& sources, int frames)
    : take (juce::jmax (1, sources.size()), frames)
{
    take.clear();
    auto* jack = openClient (server.getName(), "tolvo-test-capture");
    client = jack;
    if (jack == nullptr)
        return;

    for (int i = 0; i < sources.size(); ++i)
        ports.add (jack_port_register (jack, ("in_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    // Set before activation, since the callback can run on JACK's thread from then on; the ports
    // array is complete by now and no longer changes.
    jack_set_process_callback (
        jack, [] (jack_nframes_t n, void* self) { return process (n, self); }, this);
    if (ports.contains (nullptr) || jack_activate (jack) != 0)
        return;

    bool all = true;
    // The connect call stands before all, so a failed source does not keep the later ones from
    // being tried.
    for (int i = 0; i < sources.size(); ++i)
        all = jack_connect (jack, sources[i].toRawUTF8(), jack_port_name ((jack_port_t*) ports[i])) == 0 && all;
    connected = all;
    // Set last: blocks that arrive while sources are still being connected are skipped, so all
    // channels start at the same frame.
    if (connected)
        recording.store (true);
}

JackCapture::~JackCapture()
{
    // Closing ends the callbacks before the buffer and ports they use are destroyed.
    if (client != nullptr)
        jack_client_close ((jack_client_t*) client);
}

int JackCapture::process (juce::uint32 frames, void* self)
{
    auto& capture = *static_cast<JackCapture*> (self);
    if (! capture.recording.load())
        return 0;

    const int at = capture.taken.load();
    // The last block is cut to the space left: a take of 1000 frames in blocks of 512 copies 512,
    // then 488, then nothing.
    const int n = juce::jmin ((int) frames, capture.take.getNumSamples() - at);
    if (n <= 0)
        return 0;

    for (int i = 0; i < capture.ports.size(); ++i)
        if (const auto* in = (const float*) jack_port_get_buffer ((jack_port_t*) capture.ports[i], frames))
            capture.take.copyFrom (i, at, in, n);
    // Advanced only after every channel is copied, so a waiting thread that sees the full count
    // finds the samples in place.
    capture.taken.store (at + n);
    return 0;
}

bool JackCapture::waitUntilFull (int timeoutMs) const
{
    return x11test::waitFor ([this] { return taken.load() >= take.getNumSamples(); }, timeoutMs);
}
