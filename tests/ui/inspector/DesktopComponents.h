#pragma once

#include "support/ComponentSearch.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Finding and closing what views open on the desktop (menus, call-outs), for tests that run on
    the display. */
namespace desktoptest
{
/** The first component of a type inside the desktop's top-level components. */
template <typename Type>
Type* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = findInTree<Type> (*desktop.getComponent (i)))
            return found;
    return nullptr;
}

inline void dismissCallOuts()
{
    while (auto* box = findOnDesktop<juce::CallOutBox>())
    {
        box->dismiss();
        pumpMessagesUntil ([box] { return findOnDesktop<juce::CallOutBox>() != box; }, 2000);
    }
}

/** Dismisses the open menus and waits until their windows are gone; true when there were any. */
inline bool closeMenus()
{
    const auto wereOpen = juce::PopupMenu::dismissAllActiveMenus();
    pumpMessagesUntil ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); }, 2000);
    return wereOpen;
}
} // namespace desktoptest
