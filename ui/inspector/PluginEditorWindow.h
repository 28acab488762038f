#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A hosted plug-in's editor in a window of its own. The window owns the editor, never the
    plug-in; its close button deletes it. */
class PluginEditorWindow : public juce::DocumentWindow
{
public:
    /** Shows `editor` (taken over) titled `title`, centred on the screen, in front with focus. */
    PluginEditorWindow (const juce::String& title, juce::AudioProcessorEditor* editor);

    void closeButtonPressed() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorWindow)
};
