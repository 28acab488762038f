#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The first component of a type in a tree of components, the root included, depth first in
    child order; null when there is none. */
template <typename Type>
Type* findInTree (juce::Component& root)
{
    std::function<Type*(juce::Component&)> search = [&search] (juce::Component& c) -> Type* {
        if (auto* found = dynamic_cast<Type*> (&c))
            return found;
        for (auto* child : c.getChildren())
            if (auto* found = search (*child))
                return found;
        return nullptr;
    };
    return search (root);
}
