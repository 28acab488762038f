#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A hosted plug-in's editor in a window of its own. The window owns the editor, never the
    plug-in; its close button deletes it.

    The window takes the editor's size, but an editor smaller than 100 px either way gets a
    window of at least 600 by 400 with the editor centred in it: a plug-in's own view keeps the
    size it chose, so the room around it is the window's. */
class PluginEditorWindow : public juce::DocumentWindow
{
public:
    /** Shows `editor` (taken over) titled `title`, centred over the main window, in front with
        focus, as a tool window of the main window: it stays above it. */
    PluginEditorWindow (const juce::String& title, juce::AudioProcessorEditor* editor);

    void closeButtonPressed() override;

    juce::AudioProcessorEditor& getEditor() const noexcept;

private:
    class Holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorWindow)
};
