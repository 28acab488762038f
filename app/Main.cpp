#include "app/QuendoApplication.h"
#include "audio/ProcessEnd.h"

// Before every other static initialiser, not only before main: JUCE's debug build already
// writes its version from one of them, and that write must not meet a broken pipe unprepared.
// No thread runs yet.
__attribute__ ((constructor (101))) static void ignoreBrokenPipesFirst()
{
    QuendoApplication::ignoreBrokenPipes();
}

namespace
{
ProcessEnd* processEnd = nullptr; // main's, for the application object JUCE makes
} // namespace

static juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuendoApplication (*processEnd);
}

int main (int argc, char* argv[])
{
    ProcessEnd end;
    processEnd = &end;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    const int status = juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    // A take the user chose not to wait for at Quit, or an output device stuck in a write that
    // was left open at the close: the process ends here.
    return end.end (status);
}
