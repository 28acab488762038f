#pragma once

#include "ui/inspector/ExposedParamInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce
{
class AudioProcessor;
}

/** The dialog in which the user ticks up to 24 parameters of a plug-in to show as sliders.
    Lives in a juce::DialogWindow, which it closes itself after "Confirm" or "Cancel".

    It lists the parameters a host may offer (see PluginParameterText::isOffered), each with its
    range in the plug-in's own text and unit ("-80.0 dB .. 0.0 dB"). */
class PluginParamSelector : public juce::Component,
                            public juce::ListBoxModel
{
public:
    using ConfirmCallback = std::function<void (const juce::Array<ExposedParamInfo>&)>;

    /** Reads the processor's parameters now (null gives no rows); the caller may delete it
        afterwards. The rows named by `current` start ticked, at most 24 of them. */
    PluginParamSelector (juce::AudioProcessor* processor, ConfirmCallback onConfirm,
                         const juce::Array<ExposedParamInfo>& current);

    struct ParamRow
    {
        ExposedParamInfo info;
        bool selected = false;
        juce::String rangeText; // the ends of the range as the plug-in writes them
    };

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    /** Hands the ticked rows back, in parameter order, and closes the window. */
    void confirmSelection();

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::Array<ParamRow>& getRows() const noexcept { return rows; }
    juce::ListBox& getList() noexcept { return list; }
    juce::TextButton& getConfirmButton() noexcept { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** Ticks or unticks one row, as a click on it does. */
    void toggleRow (int row);

private:
    int countTicked() const;
    void closeWindow();

    ConfirmCallback confirmCallback;
    juce::Array<ParamRow> rows;
    juce::ListBox list;
    juce::TextButton confirmButton { "Confirm" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Label header;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginParamSelector)
};
