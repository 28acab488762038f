#include "audio/SavedDeviceSetup.h"

#include "audio/DeviceSupervisor.h"

#include <cmath>
#include <dlfcn.h>

namespace
{
constexpr int outputsNeeded = 2;

bool isPositiveNumber (const juce::String& text, bool whole)
{
    if (text.isEmpty() || ! text.containsOnly (whole ? "0123456789" : "0123456789.eE+-"))
        return false;
    const auto value = text.getDoubleValue();
    return std::isfinite (value) && value > 0.0 && value < 1.0e7;
}

/** The setup saved in `settings` as the device manager reads it, or null (why, when there was
    text that is not one). Only what the output needs is taken over: no inputs, no MIDI devices,
    whatever the text holds. */
std::unique_ptr<juce::XmlElement> readSaved (juce::PropertiesFile* settings, juce::String& whyNot)
{
    if (settings == nullptr || ! settings->containsKey (SavedDeviceSetup::settingsKey))
        return {};

    const auto saved = juce::parseXML (settings->getValue (SavedDeviceSetup::settingsKey));
    if (saved == nullptr)
    {
        whyNot = "it is not XML";
        return {};
    }
    if (! saved->hasTagName ("DEVICESETUP"))
    {
        whyNot = "it is a <" + saved->getTagName() + ">, not a device setup";
        return {};
    }

    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    for (const auto* name : { "deviceType", "audioOutputDeviceName" })
    {
        if (saved->getStringAttribute (name).trim().isEmpty())
        {
            whyNot = juce::String ("it names no ") + (juce::String (name) == "deviceType" ? "device type" : "output device");
            return {};
        }
        setup->setAttribute (name, saved->getStringAttribute (name));
    }
    setup->setAttribute ("audioInputDeviceName", juce::String());

    for (const auto* name : { "audioDeviceRate", "audioDeviceBufferSize" })
    {
        if (! saved->hasAttribute (name))
            continue;
        const auto value = saved->getStringAttribute (name).trim();
        if (! isPositiveNumber (value, juce::String (name) == "audioDeviceBufferSize"))
        {
            whyNot = juce::String (name) + " is \"" + value + "\"";
            return {};
        }
        setup->setAttribute (name, value);
    }

    if (saved->hasAttribute ("audioDeviceOutChans"))
    {
        const auto channels = saved->getStringAttribute ("audioDeviceOutChans").trim();
        if (channels.isEmpty() || ! channels.containsOnly ("01"))
        {
            whyNot = "audioDeviceOutChans is \"" + channels + "\"";
            return {};
        }
        setup->setAttribute ("audioDeviceOutChans", channels);
    }
    return setup;
}

/** Why the JACK library does not load as JUCE loads it (libjack.so.0, else libjack.so), in the
    loader's words; empty when it loads. JUCE lists no JACK device either way. */
juce::String whyJackLibraryDoesNotLoad()
{
    juce::String why;
    for (const auto* name : { "libjack.so.0", "libjack.so" })
    {
        if (auto* library = ::dlopen (name, RTLD_LAZY))
        {
            ::dlclose (library);
            return {};
        }
        if (why.isEmpty())
            if (const auto* error = ::dlerror())
                why = juce::String::fromUTF8 (error);
    }
    return why.isNotEmpty() ? why : juce::String ("libjack.so.0 not found");
}

/** Opens the saved device; empty when it runs, else why not, in words. */
juce::String openSaved (juce::AudioDeviceManager& devices, const juce::XmlElement& setup)
{
    const auto typeName = setup.getStringAttribute ("deviceType");
    const auto deviceName = setup.getStringAttribute ("audioOutputDeviceName");

    juce::AudioIODeviceType* type = nullptr;
    for (auto* t : devices.getAvailableDeviceTypes())
        if (t->getTypeName() == typeName)
            type = t;

    // The device types offered are those that list a device: JACK's while its server runs.
    if (type == nullptr && typeName == "JACK")
    {
        if (const auto why = whyJackLibraryDoesNotLoad(); why.isNotEmpty())
            return "the JACK library could not be loaded (" + why + ").";
        return "no JACK server is running.";
    }
    if (type == nullptr)
        return "no " + typeName + " device is available.";
    if (! type->getDeviceNames (false).contains (deviceName))
        return typeName == "JACK" ? "its JACK server has no client of that name." : "it is not connected.";

    auto error = devices.initialise (0, outputsNeeded, &setup, false);
    auto* device = devices.getCurrentAudioDevice();
    if (error.isEmpty() && (device == nullptr || ! device->isOpen()))
        error = "it did not open.";
    return error;
}
} // namespace

SavedDeviceSetup::Opened SavedDeviceSetup::open (juce::AudioDeviceManager& devices, juce::PropertiesFile* settings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Opened opened;

    juce::String whyNot;
    if (const auto saved = readSaved (settings, whyNot))
    {
        const auto why = openSaved (devices, *saved);
        if (why.isEmpty())
            return opened;

        opened.notReopened = "The audio device "
                             + DeviceSupervisor::nameOf (saved->getStringAttribute ("audioOutputDeviceName"), saved->getStringAttribute ("deviceType"))
                             + " chosen last time could not be opened: " + why;
        juce::Logger::writeToLog ("Audio device not reopened: " + opened.notReopened);
    }
    else if (whyNot.isNotEmpty())
    {
        juce::Logger::writeToLog ("The audio device setup saved under " + settingsKey + " is ignored (" + whyNot
                                  + "): the default device opens");
    }

    // What a first start opens, the saved choice kept for the next start.
    opened.noOutput = devices.initialiseWithDefaultDevices (0, outputsNeeded);
    // The device manager reports no error when there is no device at all; that is a failure too.
    if (opened.noOutput.isEmpty() && devices.getCurrentAudioDevice() == nullptr)
        opened.noOutput = "No audio output device could be opened.";
    return opened;
}

SavedDeviceSetup::SavedDeviceSetup (juce::AudioDeviceManager& d, juce::PropertiesFile* s) : devices (d), settings (s)
{
    devices.addChangeListener (this);
}

SavedDeviceSetup::~SavedDeviceSetup()
{
    devices.removeChangeListener (this);
    keep(); // a choice whose change message had not come yet
}

void SavedDeviceSetup::changeListenerCallback (juce::ChangeBroadcaster*)
{
    keep();
}

void SavedDeviceSetup::keep()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The manager holds a state only once a device was chosen (or opened from a saved one).
    const auto state = devices.createStateXml();
    if (settings == nullptr || state == nullptr)
        return;

    const auto text = state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    if (text == settings->getValue (settingsKey))
        return;

    settings->setValue (settingsKey, text);
    settings->saveIfNeeded();
}
