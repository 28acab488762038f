#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small editor of one LFO, shown in a call-out box next to the slider it modulates. Every
    change is written at once to the "lfo" node through the undo manager, joining whatever
    transaction is open; there is no OK or Cancel. It shows the values the node had when it
    opened, as changed by its own controls since. */
class LFOEditorCallout : public juce::Component
{
public:
    LFOEditorCallout (juce::ValueTree lfoNode, juce::UndoManager* undoManager);

    /** Refills every control from the node without writing anything back. */
    void updateFromState();

    void resized() override;

    // One size for every shape, the slew row fitting in the room below the offset row: the
    // call-out box places itself anew whenever its content changes size, and a box that moved
    // under the pointer loses the next click aimed into it (and with it the box and the edit).
    static constexpr int width = 250;
    static constexpr int height = 240;

    // Exposed for tests and for owners that place the editor.
    juce::ComboBox& getShapeBox() noexcept { return shapeBox; }
    juce::Slider& getRateSlider() noexcept { return rateSlider; }
    juce::Slider& getDepthSlider() noexcept { return depthSlider; }
    juce::Slider& getPhaseSlider() noexcept { return phaseSlider; }
    juce::Slider& getOffsetSlider() noexcept { return offsetSlider; }
    juce::Slider& getSlewSlider() noexcept { return slewSlider; }

private:
    static constexpr int sampleAndHoldItem = 5;

    void setUpSlider (juce::Slider&, juce::Label&, const juce::String& labelText, const juce::Identifier& key,
                      int textBoxWidth);
    void shapeChanged();
    void showSlewRowForShape();

    juce::ValueTree lfo;
    juce::UndoManager* undo;

    juce::Label shapeLabel;
    juce::ComboBox shapeBox;
    juce::Label rateLabel;
    juce::Slider rateSlider;
    juce::Label depthLabel;
    juce::Slider depthSlider;
    juce::Label phaseLabel;
    juce::Slider phaseSlider;
    juce::Label offsetLabel;
    juce::Slider offsetSlider;
    juce::Label slewLabel;
    juce::Slider slewSlider;

    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOEditorCallout)
};
