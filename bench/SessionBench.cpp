#include <benchmark/benchmark.h>

#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"

// Saving and opening session folders through the session manager, as the Save and Open
// commands do, with an engine observing the document (no audio device).
//
// BM_SaveSession/N: a space of N default objects (half loopers, half sequencers) saved into its
// folder: the copy of the document, the JSON text and the write of "session.json".
// The time is that of one save; "MB" is the size of the file written.
//
// BM_OpenSession: opening a folder whose one sequencer holds a step-pitch list of 100,000
// values (Arg 0), or the folder of 5,000 objects saved above (Arg 1): reading, parsing, and
// replacing the document, which the engine then builds. The time is that of one open.
// BM_ReadSessionFile: of that, the reading and parsing of "session.json" into a tree alone.
namespace
{
struct Session
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile temp;
    juce::UndoManager undo;
    Composition composition { undo };
    AudioEngine engine { composition };
    SessionManager manager { composition, engine };

    Session()
    {
        temp.getFile().createDirectory();
        SessionManager::Dialogs dialogs;
        dialogs.askToSave = [] (std::function<void (int)> answer) { answer (1); };
        dialogs.chooseSessionToSave = [this] (const juce::File&, std::function<void (const juce::File&)> answer) { answer (folder()); };
        dialogs.showOpenFailed = [] (const juce::File&, const juce::String&) {};
        manager.setDialogs (dialogs);
    }

    juce::File folder() const { return temp.getFile().getChildFile ("Bench.quendo"); }

    juce::ValueTree objects() { return composition.getActiveSpaceState().getChildWithName (IDs::objects); }

    void addObjects (int count)
    {
        for (int i = 0; i < count; ++i)
            objects().appendChild (SpaceObject::createDefault ("Object " + juce::String (i),
                                                               i % 2 == 0 ? SpaceObjectType::WaveLooper
                                                                          : SpaceObjectType::StepSequencer),
                                   nullptr);
    }

    bool save()
    {
        bool ok = false;
        manager.saveSession ([&ok] (bool result) { ok = result; });
        return ok;
    }

    bool open (const juce::File& f)
    {
        bool ok = false;
        manager.loadSession (f, [&ok] (bool result) { ok = result; });
        return ok;
    }
};

void BM_SaveSession (benchmark::State& state)
{
    Session session;
    session.addObjects ((int) state.range (0));

    for (auto _ : state)
        if (! session.save())
            state.SkipWithError ("the save failed");

    const auto file = session.folder().getChildFile (SessionManager::sessionFileName);
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
}
BENCHMARK (BM_SaveSession)->Arg (1000)->Arg (5000)->Unit (benchmark::kMillisecond)->UseRealTime();

/** A session folder of the given kind, saved: 0 the long step-pitch list, 1 the 5,000 objects. */
bool makeSessionToOpen (Session& session, int kind)
{
    if (kind == 0)
    {
        session.addObjects (2);
        juce::StringArray pitches;
        for (int i = 0; i < 100000; ++i)
            pitches.add (juce::String (i % 12));
        session.objects().getChild (1).setProperty (IDs::stepPitches, pitches.joinIntoString (","), nullptr);
    }
    else
    {
        session.addObjects (5000);
    }
    return session.save();
}

void BM_OpenSession (benchmark::State& state)
{
    Session session;
    if (! makeSessionToOpen (session, (int) state.range (0)))
        return state.SkipWithError ("the save failed");

    for (auto _ : state)
        if (! session.open (session.folder()))
            state.SkipWithError ("the open failed");

    state.counters["MB"] = (double) session.folder().getChildFile (SessionManager::sessionFileName).getSize() / 1.0e6;
}
BENCHMARK (BM_OpenSession)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ReadSessionFile (benchmark::State& state)
{
    Session session;
    if (! makeSessionToOpen (session, (int) state.range (0)))
        return state.SkipWithError ("the save failed");

    const auto file = session.folder().getChildFile (SessionManager::sessionFileName);
    for (auto _ : state)
        if (! ProjectSerializer::fromJSON (ProjectSerializer::loadText (file)).isValid())
            state.SkipWithError ("the file did not read");
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
}
BENCHMARK (BM_ReadSessionFile)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
