#pragma once

#include "model/IDs.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstddef>

/** Which hosted plug-in the calling thread is inside, for a handler of a fatal signal to name
    after the plug-in has brought the process down. The names are copied into fixed arrays on the
    message thread when a slot is made; the render only publishes a pointer to them around each
    call, so a handler reads plain memory and calls nothing. */
namespace RenderMarker
{
struct Label
{
    static constexpr size_t idSize = 40, nameSize = 128;
    char slotUuid[idSize] {};
    char ownerUuid[idSize] {}; // the object's `uuid`; empty for a space's own chain
    char pluginName[nameSize] {};
    char ownerName[nameSize] {};
};

/** Copies text into a fixed array, cut to fit and always terminated; control characters become
    spaces, so that a line-based reader of the crash file cannot be misled. */
inline void copyInto (char* target, size_t size, const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    size_t i = 0;
    for (; i + 1 < size && utf8[i] != 0; ++i)
        target[i] = (unsigned char) utf8[i] < 32 ? ' ' : utf8[i];
    target[i] = 0;
}

/** Message thread: the label of the slot built from `effectNode` (an "effect" node under an
    "fxChain" of a "spaceObject" or a "space"); `fallbackName` names a plug-in whose node has no
    `pluginName`. */
inline void describe (Label& label, const juce::ValueTree& effectNode, const juce::String& fallbackName)
{
    const auto owner = effectNode.getParent().getParent();
    const auto pluginName = effectNode[IDs::pluginName].toString();
    copyInto (label.slotUuid, Label::idSize, effectNode[IDs::fxSlotUuid].toString());
    copyInto (label.ownerUuid, Label::idSize, owner.hasType (IDs::spaceObject) ? owner[IDs::uuid].toString() : juce::String());
    copyInto (label.pluginName, Label::nameSize, pluginName.isNotEmpty() ? pluginName : fallbackName);
    copyInto (label.ownerName, Label::nameSize, owner[IDs::name].toString());
}

namespace detail
{
// Per thread: a crash names the plug-in only when it happened on the thread that called it.
inline thread_local std::atomic<const Label*> current { nullptr };
} // namespace detail

/** The label of the plug-in the calling thread is inside; null outside every plug-in call.
    Async-signal-safe. */
inline const Label* inside() noexcept { return detail::current.load (std::memory_order_relaxed); }

/** Marks the calling thread as inside the labelled plug-in for its lifetime. Audio thread: a
    store and a load, nothing more. */
class Scope
{
public:
    explicit Scope (const Label* label) noexcept : previous (inside()) { detail::current.store (label, std::memory_order_relaxed); }
    ~Scope() { detail::current.store (previous, std::memory_order_relaxed); }

private:
    const Label* previous;

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;
};
} // namespace RenderMarker
