#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The names of the undo history's steps, which the Edit menu shows ("Undo Delete Objects"). */
namespace UndoStep
{
/** Gives the step a name for an edit that joins the transaction begun last, when the edit
    would be the step's first: after an undo, a redo, a load, or a gesture that began a step and
    changed nothing. Otherwise the edit joins the open step, whose name stays. */
inline void nameIfFirst (juce::UndoManager* undoManager, const juce::String& name)
{
    if (undoManager != nullptr && undoManager->getNumActionsInCurrentTransaction() == 0)
        undoManager->beginNewTransaction (name);
}
} // namespace UndoStep
