/*
 * Opens devices through SavedDeviceSetup on a real juce::AudioDeviceManager whose only type is a
 * made-up one, so no hardware is needed. Each Devices stands for one start of the application, and
 * a Settings that outlives it carries the saved text to the next. SavedDeviceSetup::open comes
 * first and reads the text; a SavedDeviceSetup object made after it stores later choices. Those
 * reach it through the message loop, so the tests pump messages before they look at the file.
 */
#include <gtest/gtest.h>

#include "audio/SavedDeviceSetup.h"
#include "support/LogCapture.h"
#include "support/MessagePump.h"

namespace
{
/** A type of devices that open at the rate and block size asked for, one of which is always
    busy; none plays. */
struct ChoosableType : juce::AudioIODeviceType
{
    // Gives back the rate, block size and channels that open was asked for, so the checks see the
    // request itself. In JUCE a non-empty string from open means failure: "Busy" returns before a
    // field is touched and stays closed.
    struct Device : juce::AudioIODevice
    {
        explicit Device (const juce::String& name) : juce::AudioIODevice (name, "Choosable") {}

        juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override { return { "In L", "In R" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
        int getDefaultBufferSize() override { return 512; }
        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double r, int b) override
        {
            if (getName() == "Busy")
                return "Device or resource busy";
            inputs = ins;
            outputs = outs;
            rate = r;
            block = b;
            opened = true;
            return {};
        }
        void close() override { opened = false; }
        bool isOpen() override { return opened; }
        // The callback is dropped, so no audio is ever asked for, while isPlaying simply follows
        // the open state.
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return opened; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return block; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return outputs; }
        juce::BigInteger getActiveInputChannels() const override { return inputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        juce::BigInteger inputs, outputs;
        double rate = 0.0;
        int block = 0;
        bool opened = false;
    };

    ChoosableType() : juce::AudioIODeviceType ("Choosable") {}
    void scanForDevices() override {}
    // The same names serve inputs and outputs. Index 0, "First", is the default, which is what the
    // tests expect whenever a saved device is not used.
    juce::StringArray getDeviceNames (bool) const override { return { "First", "Second", "Busy" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // Gives -1 for a null device and, through indexOf, for a name not in the list.
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? getDeviceNames (false).indexOf (d->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the device returned. It is named after the output alone, and a name not in
    // the list gives null, as for a device that has been unplugged.
    juce::AudioIODevice* createDevice (const juce::String& out, const juce::String&) override
    {
        return getDeviceNames (false).contains (out) ? new Device (out) : nullptr;
    }
};

struct Settings
{
    Settings() : file (temporary.getFile(), juce::PropertiesFile::Options()) {}
    // Must stay declared before file, which is built from its path and is destroyed before the
    // temporary file is deleted.
    juce::TemporaryFile temporary { ".settings" };
    juce::PropertiesFile file;
};

/** A device manager as the application has it: its types (here one), nothing open yet. */
struct Devices
{
    Devices() { manager.addAudioDeviceType (std::make_unique<ChoosableType>()); }
    ~Devices() { manager.closeAudioDevice(); }

    // Null while no device is open, so the tests assert on it before they use the result.
    ChoosableType::Device* current() { return dynamic_cast<ChoosableType::Device*> (manager.getCurrentAudioDevice()); }

    juce::AudioDeviceManager manager;
};
} // namespace

TEST (SavedDeviceSetup, TheDeviceChosenIsKeptAndOpenedAtTheNextStart)
{
    Settings settings;
    {
        // The block is the first start: at its end the keeper goes first, then the manager, and
        // only the settings remain.
        Devices devices;
        const auto opened = SavedDeviceSetup::open (devices.manager, &settings.file);
        EXPECT_EQ (opened.notReopened, "");
        EXPECT_EQ (opened.noOutput, "");
        ASSERT_NE (devices.current(), nullptr);
        EXPECT_EQ (devices.current()->getName(), "First") << "the default device, nothing saved";

        // The default opened is not a choice; the user's choice in the preferences is kept.
        SavedDeviceSetup keeper (devices.manager, &settings.file);
        // The manager sends its changes asynchronously, so a keeper that wrongly stored the
        // default would do so only while messages run. The wait gives it that chance before the
        // key is checked.
        pumpMessagesFor (50);
        EXPECT_FALSE (settings.file.containsKey (SavedDeviceSetup::settingsKey));

        auto setup = devices.manager.getAudioDeviceSetup();
        setup.outputDeviceName = "Second";
        setup.sampleRate = 44100.0;
        setup.bufferSize = 256;
        // The second argument marks the setup as chosen by the user. Without it JUCE would not
        // take the setup into the state that createStateXml returns. An empty string means
        // success.
        ASSERT_EQ (devices.manager.setAudioDeviceSetup (setup, true), "");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return settings.file.containsKey (SavedDeviceSetup::settingsKey); }, 2000));
        // Parsed back from the stored text, so it is null if what was written is not XML.
        const auto saved = settings.file.getXmlValue (SavedDeviceSetup::settingsKey);
        ASSERT_NE (saved, nullptr);
        // With false, the order of the attributes has to match as well.
        EXPECT_TRUE (saved->isEquivalentTo (devices.manager.createStateXml().get(), false)) << "JUCE's own state";
        // A PropertiesFile can hold a change in memory and save it later; false means that no
        // change is still waiting.
        EXPECT_TRUE (settings.file.needsToBeSaved() == false) << "written at once";
    }

    // The second start has a new manager but the same PropertiesFile object, so the setup is read
    // from its values in memory and not parsed again from disk.
    Devices next;
    const auto opened = SavedDeviceSetup::open (next.manager, &settings.file);
    EXPECT_EQ (opened.notReopened, "");
    ASSERT_NE (next.current(), nullptr);
    EXPECT_EQ (next.current()->getName(), "Second");
    EXPECT_EQ (next.current()->rate, 44100.0);
    // 256 can come only from the saved setup, as the device's own default is 512.
    EXPECT_EQ (next.current()->block, 256);
}

TEST (SavedDeviceSetup, ADeviceThatCannotBeOpenedAgainGivesWayToTheDefaultAndSaysWhichAndWhy)
{
    struct Case
    {
        const char* saved;
        const char* told;
    };
    // Three ways to fail: a name the type does not list, a listed device whose open returns an
    // error, which is passed on word for word, and a type this manager does not have. Only the
    // last message names the type, in brackets after the device.
    const Case cases[] {
        { R"(<DEVICESETUP deviceType="Choosable" audioOutputDeviceName="Gone"/>)",
          R"(The audio device "Gone" chosen last time could not be opened: it is not connected.)" },
        { R"(<DEVICESETUP deviceType="Choosable" audioOutputDeviceName="Busy"/>)",
          R"(The audio device "Busy" chosen last time could not be opened: Device or resource busy)" },
        { R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>)",
          R"(The audio device "system" (JACK) chosen last time could not be opened: no JACK server is running.)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        Settings settings;
        settings.file.setValue (SavedDeviceSetup::settingsKey, c.saved);
        Devices devices;
        // Made before open, so that the line written while opening is caught.
        const LogCapture log;

        const auto opened = SavedDeviceSetup::open (devices.manager, &settings.file);
        EXPECT_EQ (opened.notReopened, c.told);
        EXPECT_EQ (opened.noOutput, "");
        ASSERT_NE (devices.current(), nullptr);
        EXPECT_EQ (devices.current()->getName(), "First");
        EXPECT_TRUE (log.lines.contains (juce::String ("Audio device not reopened: ") + c.told)) << log.lines.joinIntoString ("\n");

        // Kept for a start where it can be opened again.
        const SavedDeviceSetup keeper (devices.manager, &settings.file);
        // Opening the default may have queued a change message. Once it is delivered, the keeper
        // must still not replace the saved text with "First".
        pumpMessagesFor (50);
        EXPECT_EQ (settings.file.getValue (SavedDeviceSetup::settingsKey), c.saved);
    }
}

TEST (SavedDeviceSetup, TextThatIsNotASetupItCanUseIsIgnoredWithALineInTheLog)
{
    // The first three are broken XML, plain text and another root element. The next two lack the
    // device type or the output name. The last four hold a value in a form that is refused: a rate
    // that is a word or negative, a block size written as 1e9, and a channel mask with characters
    // other than 0 and 1.
    const char* const texts[] {
        "<DEVICESETUP deviceType=",
        "not XML at all",
        R"(<PLUGINS><PLUGIN name="x"/></PLUGINS>)",
        R"(<DEVICESETUP audioOutputDeviceName="Second"/>)",
        R"(<DEVICESETUP deviceType="Choosable"/>)",
        R"(<DEVICESETUP deviceType="Choosable" audioOutputDeviceName="Second" audioDeviceRate="fast"/>)",
        R"(<DEVICESETUP deviceType="Choosable" audioOutputDeviceName="Second" audioDeviceRate="-48000"/>)",
        R"(<DEVICESETUP deviceType="Choosable" audioOutputDeviceName="Second" audioDeviceBufferSize="1e9"/>)",
        R"(<DEVICESETUP deviceType="Choosable" audioOutputDeviceName="Second" audioDeviceOutChans="2x"/>)",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        Settings settings;
        settings.file.setValue (SavedDeviceSetup::settingsKey, text);
        Devices devices;
        const LogCapture log;

        const auto opened = SavedDeviceSetup::open (devices.manager, &settings.file);
        // Unlike a device that fails to open, unusable text gives the caller no message; it shows
        // in the log alone.
        EXPECT_EQ (opened.notReopened, "");
        EXPECT_EQ (opened.noOutput, "");
        ASSERT_NE (devices.current(), nullptr);
        EXPECT_EQ (devices.current()->getName(), "First");
        // Exactly one line for each text. The reason in brackets differs from text to text and is
        // not compared.
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].startsWith ("The audio device setup saved under audioDeviceState is ignored (")) << log.lines[0];
    }

    // Only the output is taken over: no inputs are opened, whatever the text asks.
    Settings settings;
    settings.file.setValue (SavedDeviceSetup::settingsKey,
                            R"(<DEVICESETUP deviceType="Choosable" audioOutputDeviceName="Second" audioInputDeviceName="First" audioDeviceInChans="11"><MIDIINPUT name="x" identifier="y"/></DEVICESETUP>)");
    Devices devices;
    SavedDeviceSetup::open (devices.manager, &settings.file);
    ASSERT_NE (devices.current(), nullptr);
    EXPECT_EQ (devices.current()->getName(), "Second");
    // The mask "11" is binary and asks for two inputs, and an input device is named too, yet none
    // is opened.
    EXPECT_TRUE (devices.current()->inputs.isZero());
    // The text has no output mask, so both of the device's outputs, L and R, are opened.
    EXPECT_EQ (devices.current()->outputs.countNumberOfSetBits(), 2);
}
