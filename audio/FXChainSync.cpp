#include "audio/FXChainSync.h"

#include "audio/PluginManager.h"
#include "model/IDs.h"
#include "model/ParameterRegistry.h"

#include <algorithm>

namespace
{
bool isEffectNodeInChain (const juce::ValueTree& node)
{
    return node.hasType (IDs::effect) && node.getParent().hasType (IDs::fxChain);
}

float normalisedValueOf (const juce::ValueTree& exposedParam)
{
    return FXChainSync::normaliseExposedParam (exposedParam[IDs::paramValue], exposedParam[IDs::paramMin],
                                               exposedParam[IDs::paramMax]);
}
} // namespace

FXChainSync::FXChainSync (PluginManager* manager) : pluginManager (manager) {}

std::unique_ptr<juce::AudioProcessor> FXChainSync::createPlugin (const juce::ValueTree& effectNode, double sampleRate,
                                                                 int blockSize) const
{
    auto* manager = pluginManager;
    if (manager == nullptr)
        return {};

    // A plug-in that cannot be made gets no slot; why is kept for the notice after an open.
    const auto description = manager->getKnownPluginList().getTypeForIdentifierString (effectNode[IDs::pluginId]);
    if (description == nullptr)
    {
        notePluginProblem (effectNode, { PluginProblem::Kind::notFound, {} });
        return {};
    }

    juce::String error;
    auto instance = manager->getFormatManager().createPluginInstance (*description, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        const auto problem = manager->findProblem (*description);
        notePluginProblem (effectNode, problem.exists() ? problem : PluginProblem { PluginProblem::Kind::failedToLoad, error });
        return {};
    }
    notePluginProblem (effectNode, {});

    const auto stateText = effectNode[IDs::pluginState].toString();
    juce::MemoryBlock state;
    if (stateText.isNotEmpty() && state.fromBase64Encoding (stateText) && state.getSize() > 0)
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    return instance;
}

bool FXChainSync::addPluginSlot (FXChainProcessor& chain, const juce::ValueTree& effectNode, double sampleRate,
                                 int blockSize) const
{
    auto plugin = createPlugin (effectNode, sampleRate, blockSize);
    if (plugin == nullptr)
        return false;

    // A session may name a plug-in that loads but that no chain can feed: it is told like one
    // that cannot be created, not left as a slot that does nothing.
    const auto layout = PluginChannelLayout::choose (*plugin);
    if (! layout.isUsable())
    {
        notePluginProblem (effectNode, { PluginProblem::Kind::notUsable, layout.getReason() });
        return false;
    }

    // The right channel's instance starts from the same saved state.
    std::unique_ptr<juce::AudioProcessor> right;
    if (layout.getUse() == PluginChannelLayout::Use::dualMono)
        right = createPlugin (effectNode, sampleRate, blockSize);

    return chain.addPluginEffect (std::move (plugin), effectNode[IDs::fxSlotUuid].toString(), effectNode,
                                  std::move (right));
}

void FXChainSync::addFXSlotFromNode (FXChainProcessor& chain, const juce::ValueTree& effectNode, double sampleRate,
                                     int blockSize, const std::function<void (FXChainProcessor&)>& beforeHandOver) const
{
    const auto uuid = effectNode[IDs::fxSlotUuid].toString();
    const auto type = fxTypeFromInt (effectNode.getProperty (IDs::effectType, 0));
    const bool enabled = effectNode.getProperty (IDs::enabled, true);

    // A second node with a uuid the chain already has gets no slot; its flag and values must
    // not land on the slot of the first.
    if (chain.findSlotIndex (uuid) >= 0)
        return;

    if (chain.isReachableByRender())
    {
        FXChainProcessor staged;
        staged.prepareToPlay (chain.getCurrentSampleRate(), chain.getCurrentBlockSize());
        addFXSlotFromNode (staged, effectNode, sampleRate, blockSize);
        if (beforeHandOver)
            beforeHandOver (staged);
        chain.takeSlotsFrom (staged);
        return;
    }

    const bool added = type == FXType::Plugin ? addPluginSlot (chain, effectNode, sampleRate, blockSize)
                                              : chain.addEffect (type, uuid, effectNode);
    if (! added)
        return;

    chain.setEffectEnabled (uuid, enabled);
    syncFXSlotParams (chain, effectNode);
}

void FXChainSync::syncFXChainFromTree (FXChainProcessor& chain, const juce::ValueTree& fxChainNode, double sampleRate,
                                       int blockSize) const
{
    for (const auto& child : fxChainNode)
        if (child.hasType (IDs::effect))
            addFXSlotFromNode (chain, child, sampleRate, blockSize);
}

std::unique_ptr<FXChainProcessor> FXChainSync::rebuildChain (FXChainProcessor& oldChain,
                                                             const juce::ValueTree& fxChainNode, bool prepare,
                                                             double sampleRate, int blockSize) const
{
    capturePluginStates (oldChain);

    // Filled first, then prepared: preparing lands every slot on its enabled state and every
    // effect value on the node's, where a chain prepared empty would let disabled slots fade out
    // and values glide from the effects' defaults for 20 ms after the swap.
    auto chain = std::make_unique<FXChainProcessor>();
    syncFXChainFromTree (*chain, fxChainNode, sampleRate, blockSize);
    if (prepare)
        chain->prepareToPlay (sampleRate, blockSize);
    return chain;
}

void FXChainSync::syncFXSlotParams (FXChainProcessor& chain, const juce::ValueTree& effectNode)
{
    const auto index = chain.findSlotIndexForNode (effectNode);
    if (index < 0)
        return;

    const auto uuid = chain.getEffectUuid (index);
    const auto type = fxTypeFromInt (chain.getEffectType (index));

    if (type == FXType::Plugin)
    {
        for (const auto& param : effectNode.getChildWithName (IDs::exposedParams))
            if (param.hasType (IDs::exposedParam))
                chain.setPluginParam (uuid, param[IDs::paramIndex], normalisedValueOf (param));
        return;
    }

    for (const auto& param : ParameterRegistry::effectParameters (type))
        if (const auto& key = param.parameter->getKey(); effectNode.hasProperty (key))
            chain.postEffectParam (uuid, key, effectNode[key]);
}

void FXChainSync::applyPropertyChange (FXChainProcessor& chain, const juce::ValueTree& node,
                                       const juce::Identifier& property)
{
    if (node.hasType (IDs::exposedParam))
    {
        const auto effectNode = node.getParent().getParent();
        if (property != IDs::paramValue || ! node.getParent().hasType (IDs::exposedParams)
            || ! isEffectNodeInChain (effectNode))
            return;

        const auto index = chain.findSlotIndexForNode (effectNode);
        if (index >= 0)
            chain.setPluginParam (chain.getEffectUuid (index), node[IDs::paramIndex], normalisedValueOf (node));
        return;
    }

    if (! isEffectNodeInChain (node))
        return;

    // The slot is addressed by the uuid it was built with, which an edit of the node's own
    // `fxSlotUuid` does not change.
    const auto index = chain.findSlotIndexForNode (node);
    if (index < 0)
        return;

    const auto uuid = chain.getEffectUuid (index);
    if (property == IDs::enabled)
    {
        // A plug-in left cold while it was off runs its first block here, not on the audio thread.
        if ((bool) node[IDs::enabled])
            chain.warmUpPlugin (index);
        chain.postEffectEnabled (uuid, node[IDs::enabled]);
    }
    else
        chain.postEffectParam (uuid, property, node[property]);
}

namespace
{
/** Writes the state of the plug-in at an index into its node; with `onlyWhenNew`, only a state
    other than the one last known. */
void captureSlotState (FXChainProcessor& chain, int index, bool onlyWhenNew = false)
{
    auto node = chain.getEffectNode (index);
    auto* hosted = chain.getHostedPlugin (index);
    if (hosted == nullptr || ! node.isValid())
        return;

    // A plug-in the render is stuck in is asked nothing: its node keeps the state last known.
    if (chain.isPluginStuck (index))
        return;
    hosted->passOnProgramChange(); // a save right after a program change holds it
    if (! chain.settlePlugin (index))
        return;
    juce::MemoryBlock state;
    chain.getEffect (index)->getStateInformation (state);
    if (onlyWhenNew && state == hosted->getKnownState())
        return;

    node.setProperty (IDs::pluginState, state.toBase64Encoding(), nullptr);
    hosted->rememberState (std::move (state));
}
} // namespace

void FXChainSync::removeSlotOfNode (FXChainProcessor& chain, const juce::ValueTree& effectNode)
{
    // The removed node keeps the plug-in's last settings, so an undo brings them back.
    const auto index = chain.findSlotIndexForNode (effectNode);
    if (index < 0)
        return;

    captureSlotState (chain, index);
    chain.removeEffect (index);
}

void FXChainSync::capturePluginStates (FXChainProcessor& chain)
{
    for (int i = 0; i < chain.getNumEffects(); ++i)
        captureSlotState (chain, i);
}

int FXChainSync::captureOwnChanges (FXChainProcessor& chain, bool waitForQuiet)
{
    int plugins = 0;
    for (int i = 0; i < chain.getNumEffects(); ++i)
    {
        if (auto* hosted = chain.getHostedPlugin (i))
        {
            ++plugins;
            hosted->passOnProgramChange();
            if (hosted->takeOwnChange (waitForQuiet))
            {
                captureSlotState (chain, i, true);
                hosted->shareStateWithRight();
            }
        }
    }
    return plugins;
}

juce::ValueTree FXChainSync::findChainOwner (const juce::ValueTree& node)
{
    auto n = node;

    if (n.hasType (IDs::exposedParam))
        if (! (n = n.getParent()).hasType (IDs::exposedParams))
            return {};

    if (n.hasType (IDs::exposedParams))
        if (! (n = n.getParent()).hasType (IDs::effect))
            return {};

    if (n.hasType (IDs::effect))
        n = n.getParent();

    // Only the owner's first "fxChain" child is its chain.
    const auto owner = n.getParent();
    if (! n.hasType (IDs::fxChain) || owner.getChildWithName (IDs::fxChain) != n)
        return {};

    return owner.hasType (IDs::spaceObject) || owner.hasType (IDs::space) ? owner : juce::ValueTree();
}

void FXChainSync::notePluginProblem (const juce::ValueTree& effectNode, const PluginProblem& problem) const
{
    // A node whose document was replaced (opened, new) or that was cut off from it is let go of.
    const auto inADocument = [] (juce::ValueTree node) {
        while (node.getParent().isValid())
            node = node.getParent();
        return node.hasType (IDs::composition);
    };

    pluginProblems.erase (std::remove_if (pluginProblems.begin(), pluginProblems.end(),
                                          [&] (const auto& noted) {
                                              return noted.first == effectNode || ! inADocument (noted.first);
                                          }),
                          pluginProblems.end());

    if (problem.exists())
        pluginProblems.emplace_back (effectNode, problem);
}

PluginProblem FXChainSync::findPluginProblem (const juce::ValueTree& effectNode) const
{
    auto* manager = pluginManager;
    if (manager == nullptr || ! effectNode.hasType (IDs::effect)
        || fxTypeFromInt (effectNode.getProperty (IDs::effectType, 0)) != FXType::Plugin)
        return {};

    for (const auto& [node, problem] : pluginProblems)
        if (node == effectNode)
            return problem;

    return manager->findProblem (effectNode[IDs::pluginId].toString());
}

float FXChainSync::normaliseExposedParam (float value, float minimum, float maximum)
{
    return maximum > minimum ? juce::jlimit (0.0f, 1.0f, (value - minimum) / (maximum - minimum)) : 0.0f;
}
