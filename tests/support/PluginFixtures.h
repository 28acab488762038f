#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <vector>

/** The VST3 test plug-ins the build makes (tests/fixtures), the Tolvo executable that scans them,
    and helpers around both. */
namespace PluginFixtures
{
inline const juce::File folder { TOLVO_FIXTURE_PLUGIN_DIR };
inline const juce::File gain { TOLVO_FIXTURE_GAIN };
inline const juce::File crash { TOLVO_FIXTURE_CRASH };
inline const juce::File hang { TOLVO_FIXTURE_HANG };
inline const juce::File talkative { TOLVO_FIXTURE_TALKATIVE };
inline const juce::File mono { TOLVO_FIXTURE_MONO };
inline const juce::File monoToStereo { TOLVO_FIXTURE_MONO_TO_STEREO };
inline const juce::File stereoToMono { TOLVO_FIXTURE_STEREO_TO_MONO };
inline const juce::File generator { TOLVO_FIXTURE_GENERATOR };
inline const juce::File quad { TOLVO_FIXTURE_QUAD };
inline const juce::File lateState { TOLVO_FIXTURE_LATE_STATE };
inline const juce::File reportsState { TOLVO_FIXTURE_REPORTS_STATE };
inline const juce::File tempo { TOLVO_FIXTURE_TEMPO };
inline const juce::File latency { TOLVO_FIXTURE_LATENCY };
inline const juce::File fault { TOLVO_FIXTURE_FAULT }; // faults in its process call on cue
inline const juce::File stall { TOLVO_FIXTURE_STALL };
inline const juce::File sideChain { TOLVO_FIXTURE_SIDE_CHAIN };
inline const juce::File splitter { TOLVO_FIXTURE_SPLITTER };
inline const juce::File programs { TOLVO_FIXTURE_PROGRAMS };
inline const juce::File monoState { TOLVO_FIXTURE_MONO_STATE };
inline const juce::File app { TOLVO_APP_PATH };

/** A bundle's first plug-in description, read in this process; empty when none. */
juce::PluginDescription describe (const juce::File& bundle);

/** A fresh folder in the temporary folder, removed with its contents. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** A VST3 effect type (stereo in and out) as the known list holds one, for a file that need
    not exist. */
juce::PluginDescription listedType (const juce::String& name, const juce::File& file);

/** Makes `folder` hold links to the given bundles, so that a scan of it sees just those. */
void linkBundles (const juce::File& folder, std::initializer_list<juce::File> bundles);

/** A stand-in worker executable: a shell script that appends its "--id" argument to `log`, then
    runs the real worker with the same arguments. Without `afterwards` it becomes the worker
    (exec); with it, it runs the worker and then the given shell line. */
juce::File writeRecordingWorker (const juce::File& folder, const juce::File& log, const juce::String& afterwards = {});

/** A stand-in worker that only notes its "--id" argument in `log` and reports nothing: every
    file it is asked about is blacklisted, and no plug-in is loaded. */
juce::File writeLoggingWorker (const juce::File& folder, const juce::File& log);

/** The lines of a recording worker's log; empty when no worker ran. */
juce::StringArray readLog (const juce::File& log);

/** Runs the Tolvo executable with these arguments and `home` as its home folder (its output read
    and dropped) and returns its exit code. */
int runTolvo (const juce::StringArray& arguments, const juce::File& home);

/** The children of this process that still exist, zombies included, other than JUCE's own query
    of the desktop theme (see the definition). */
std::vector<int> childProcesses();
} // namespace PluginFixtures
