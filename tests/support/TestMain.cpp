#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

/** JUCE's message thread for the whole run. Created here, not as a static object, because ctest
    also runs the binary just to list the tests. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main (int argc, char** argv)
{
    // The JACK clients of this run and of the applications it starts find no server unless a
    // test starts one of its own: a user's JACK server is never met. Set before any thread runs.
    ::setenv ("JACK_DEFAULT_SERVER", ("tolvo-tests-" + std::to_string (::getpid()) + "-none").c_str(), 1);

    // Without a non-null factory, the first window under a bare X server aborts the process.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
