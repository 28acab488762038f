/*
 * Takes a text editor out of use at once and leaves its deletion to the message loop.
 */
#include "ui/shell/TransientTextEditor.h"

void TransientTextEditor::retire (std::unique_ptr<juce::TextEditor>& editor)
{
    if (editor == nullptr)
        return;

    std::shared_ptr<juce::TextEditor> retired (editor.release());
    retired->onReturnKey = nullptr;
    retired->onFocusLost = nullptr;
    retired->onEscapeKey = nullptr;
    retired->onTextChange = nullptr;
    if (auto* parent = retired->getParentComponent())
        parent->removeChildComponent (retired.get());
    // The empty lambda holds the last reference, so the editor dies with it.
    juce::MessageManager::callAsync ([retired] {});
}
