#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/ScaleDefinition.h"

#include <vector>

/** A scale and root-note picker that tells its listeners whenever either changes. */
class ScaleSelector : public juce::Component,
                      public juce::ComboBox::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void scaleChanged() {}
    };

    ScaleSelector();
    ~ScaleSelector() override;

    /** The chosen built-in scale; chromatic when nothing valid is chosen. */
    ScaleDefinition getSelectedScale() const;
    /** MIDI note of the chosen root: 60 for C up to 71 for B (59 when none is chosen). */
    int getRootNote() const;

    void addListener (Listener*);
    void removeListener (Listener*);

    void paint (juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& getScaleBox() noexcept { return scaleBox; }
    juce::ComboBox& getRootBox() noexcept { return rootBox; }

private:
    juce::ComboBox scaleBox, rootBox;
    juce::Label scaleLabel { {}, "Scale:" }, rootLabel { {}, "Root:" };
    std::vector<ScaleDefinition> scales { ScaleDefinition::getBuiltInScales() };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleSelector)
};
