#include "audio/RescanningDeviceType.h"

#include "audio/DeviceSupervisor.h"

namespace
{
bool listsAnOutput (juce::AudioIODeviceType& type)
{
    return ! type.getDeviceNames (false).isEmpty();
}

/** The names of the types a device manager makes itself, in its order, as installInto found
    them. */
juce::StringArray& knownTypeNames()
{
    static juce::StringArray names;
    return names;
}

/** One type of the manager's own making, made alone: a spare ALSA type made beside it would reset
    ALSA's error handler when it goes. */
std::unique_ptr<juce::AudioIODeviceType> makeType (juce::AudioDeviceManager& manager, const juce::String& name)
{
    if (name == "ALSA")
        return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    if (name == "JACK")
        return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    juce::OwnedArray<juce::AudioIODeviceType> fresh;
    manager.createAudioDeviceTypes (fresh);
    for (int i = 0; i < fresh.size(); ++i)
        if (fresh[i]->getTypeName() == name)
            return std::unique_ptr<juce::AudioIODeviceType> (fresh.removeAndReturn (i));
    return {};
}

std::unique_ptr<RescanningDeviceType> makeRescanning (juce::AudioDeviceManager& manager, const juce::String& name, ProcessEnd& end)
{
    // JUCE's JACK device tells its type when its connections change.
    return std::make_unique<RescanningDeviceType> (
        name, [&manager, name] { return makeType (manager, name); }, end, name == "JACK");
}

juce::AudioIODeviceType* findType (juce::AudioDeviceManager& manager, const juce::String& name)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == name)
            return type;
    return nullptr;
}
} // namespace

RescanningDeviceType::RescanningDeviceType (const juce::String& typeName, Factory factory, ProcessEnd& end, bool keep)
    : juce::AudioIODeviceType (typeName), create (std::move (factory)), processEnd (end), devicesKeepTheirType (keep)
{
}

RescanningDeviceType::~RescanningDeviceType()
{
    for (auto& instance : listened)
        if (auto alive = instance.lock())
            alive->removeListener (this);
}

void RescanningDeviceType::installInto (juce::AudioDeviceManager& manager, ProcessEnd& end)
{
    juce::OwnedArray<juce::AudioIODeviceType> defaults;
    manager.createAudioDeviceTypes (defaults);

    knownTypeNames().clear();
    for (auto* type : defaults)
        knownTypeNames().add (type->getTypeName());
    defaults.clear();

    for (const auto& name : knownTypeNames())
        manager.addAudioDeviceType (makeRescanning (manager, name, end));

    // The manager scans its types once, here; its initialisation then finds them scanned.
    manager.getAvailableDeviceTypes();
    offerTypesWithDevices (manager);
}

void RescanningDeviceType::rescan (juce::AudioDeviceManager& manager)
{
    ProcessEnd* end = nullptr; // the one the installed types leave their devices to
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        if (auto* rescanning = dynamic_cast<RescanningDeviceType*> (type); rescanning != nullptr && end == nullptr)
            end = &rescanning->processEnd;
    }

    for (const auto& name : knownTypeNames())
    {
        if (end == nullptr || findType (manager, name) != nullptr)
            continue;

        auto type = makeRescanning (manager, name, *end);
        type->scanForDevices();
        if (listsAnOutput (*type))
            manager.addAudioDeviceType (std::move (type));
    }

    offerTypesWithDevices (manager);
}

void RescanningDeviceType::offerTypesWithDevices (juce::AudioDeviceManager& manager)
{
    const auto& types = manager.getAvailableDeviceTypes();
    for (int i = types.size(); --i >= 1;)
        if (types[i]->getTypeName() != manager.getCurrentAudioDeviceType() && ! listsAnOutput (*types[i]))
            manager.removeAudioDeviceType (types[i]);
}

void RescanningDeviceType::scanForDevices()
{
    // The old instance goes first, unless its devices keep it: JUCE's ALSA type resets the
    // library's error handler when it goes, and the new one sets it again.
    scanned.reset();
    scanned = create();

    if (scanned == nullptr)
        return;

    std::erase_if (listened, [] (const auto& instance) { return instance.expired(); });
    scanned->addListener (this);
    listened.push_back (scanned);
    scanned->scanForDevices();
}

void RescanningDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}

juce::StringArray RescanningDeviceType::getDeviceNames (bool wantInputNames) const
{
    return scanned != nullptr ? scanned->getDeviceNames (wantInputNames) : juce::StringArray();
}

int RescanningDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return scanned != nullptr ? scanned->getDefaultDeviceIndex (forInput) : 0;
}

int RescanningDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return scanned != nullptr ? scanned->getIndexOfDevice (DeviceSupervisor::unwrap (device), asInput) : -1;
}

bool RescanningDeviceType::hasSeparateInputsAndOutputs() const
{
    return scanned == nullptr || scanned->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* RescanningDeviceType::createDevice (const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    if (scanned == nullptr)
        return nullptr;

    return DeviceSupervisor::supervise (scanned->createDevice (outputDeviceName, inputDeviceName), processEnd,
                                        devicesKeepTheirType ? std::shared_ptr<const void> (scanned) : nullptr);
}
