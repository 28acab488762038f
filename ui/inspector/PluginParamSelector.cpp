/*
 * Lists a processor's parameters with tick boxes and hands the ticked ones to a callback on
 * confirmation. The constructor builds the rows once and ticks those already exposed; from then on
 * clicks change just the ticks. Both the constructor and toggleRow hold the number of ticks to
 * ExposedParamInfo::maxPerPlugin, so the confirmed selection needs no check of its own.
 */
#include "ui/inspector/PluginParamSelector.h"

#include "ui/inspector/DialogButtonRow.h"
#include "ui/inspector/PluginParameterText.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr int kBackground = QuendoLookAndFeel::panelBackgroundColourId;
constexpr int kSelectedRow = QuendoLookAndFeel::selectorSelectedRowColourId;
constexpr int kEvenRow = QuendoLookAndFeel::selectorEvenRowColourId;
constexpr int kHeaderText = QuendoLookAndFeel::headingTextColourId;
constexpr int kBoxOutline = QuendoLookAndFeel::selectorBoxOutlineColourId;
constexpr int kTick = QuendoLookAndFeel::selectorTickColourId;
constexpr int kNameText = QuendoLookAndFeel::rowNameTextColourId;
constexpr int kRangeText = QuendoLookAndFeel::rowDetailTextColourId;

// Collects what is stored about one parameter; index is its place in the processor's own parameter
// list.
ExposedParamInfo describe (juce::AudioProcessorParameter& parameter, int index)
{
    ExposedParamInfo info;
    info.index = index;
    info.name = parameter.getName (128);
    // A nameless parameter would leave a blank row, so it is called by its index, for example
    // "Parameter 7".
    if (info.name.isEmpty())
        info.name = "Parameter " + juce::String (index);

    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter))
    {
        const auto& range = ranged->getNormalisableRange();
        info.min = range.start;
        info.max = range.end;
        // getDefaultValue is normalised to 0..1, while min and max are in the parameter's own
        // units, so it is converted to match. In a linear range of 0 to 200, a default of 0.5
        // becomes 100.
        info.defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
    }
    else
    {
        // Without a range to ask, the normalised scale itself serves as the range, and the default
        // already lies on it.
        info.min = 0.0f;
        info.max = 1.0f;
        info.defaultValue = parameter.getDefaultValue();
    }

    return info;
}
} // namespace

PluginParamSelector::PluginParamSelector (juce::AudioProcessor* processor, ConfirmCallback onConfirm,
                                          const juce::Array<ExposedParamInfo>& current)
    : confirmCallback (std::move (onConfirm))
{
    // Without a processor the list just stays empty.
    if (processor != nullptr)
    {
        const auto& parameters = processor->getParameters();
        // j goes into the row as the parameter's index, and parameters that are not offered are
        // skipped, so row numbers and indices can differ: if parameter 1 of 0, 1 and 2 is skipped,
        // row 1 holds index 2.
        for (int j = 0; j < parameters.size(); ++j)
        {
            auto& parameter = *parameters.getUnchecked (j);
            if (PluginParameterText::isOffered (parameter))
                rows.add ({ describe (parameter, j), false,
                            PluginParameterText::format (parameter, 0.0f) + " .. " + PluginParameterText::format (parameter, 1.0f) });
        }
    }

    // A document may name more than a slot can expose: the first ones it names win.
    int ticked = 0;
    for (const auto& info : current)
    {
        if (ticked >= ExposedParamInfo::maxPerPlugin)
            break;
        // Matches by index alone. An entry whose parameter has no row uses up none of the
        // allowance, and neither does a repeated entry, because its row is already selected.
        for (auto& row : rows)
        {
            if (row.info.index == info.index && ! row.selected)
            {
                row.selected = true;
                ++ticked;
            }
        }
    }

    header.setText ("Optionally select up to " + juce::String (ExposedParamInfo::maxPerPlugin)
                        + " parameters to expose as sliders:",
                    juce::dontSendNotification);
    header.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, kHeaderText));
    addAndMakeVisible (header);

    // The rows are complete by now, so the list finds the right count as soon as it has its model.
    list.setModel (this);
    list.setRowHeight (26);
    list.setColour (juce::ListBox::backgroundColourId, QuendoLookAndFeel::colourOf (*this, kBackground));
    addAndMakeVisible (list);

    confirmButton.onClick = [this] { confirmSelection(); };
    cancelButton.onClick = [this] { closeWindow(); };
    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);

    setSize (500, 500);
}

int PluginParamSelector::getNumRows()
{
    return rows.size();
}

int PluginParamSelector::countTicked() const
{
    int n = 0;
    for (const auto& row : rows)
        n += row.selected ? 1 : 0;
    return n;
}

// A ticked row can be cleared at any time, but at the limit a click on an unticked row changes
// nothing until another one is cleared.
void PluginParamSelector::toggleRow (int row)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    auto& r = rows.getReference (row);
    if (r.selected)
        r.selected = false;
    else if (countTicked() < ExposedParamInfo::maxPerPlugin)
        r.selected = true;

    list.repaintRow (row);
}

void PluginParamSelector::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    toggleRow (row);
}

void PluginParamSelector::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The list may ask for rows past the end, as it fills the space below the last one.
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const auto& r = rows.getReference (row);
    // rowIsSelected is the list's own highlight and is separate from r.selected, the tick: a row
    // can have either without the other.
    g.fillAll (rowIsSelected ? QuendoLookAndFeel::colourOf (*this, kSelectedRow) : (row % 2 != 0 ? QuendoLookAndFeel::colourOf (*this, kBackground) : QuendoLookAndFeel::colourOf (*this, kEvenRow)));

    // Centres the 16 px box in the row: a height of 26 puts it at 5. The tick is a 10 px square,
    // set 3 px inside the box.
    const auto boxY = (float) (height - 16) / 2.0f;
    g.setColour (QuendoLookAndFeel::colourOf (*this, kBoxOutline));
    g.drawRect (juce::Rectangle<float> (6.0f, boxY, 16.0f, 16.0f), 1.5f);
    if (r.selected)
    {
        g.setColour (QuendoLookAndFeel::colourOf (*this, kTick));
        g.fillRect (juce::Rectangle<float> (9.0f, boxY + 3.0f, 10.0f, 10.0f));
    }

    g.setColour (QuendoLookAndFeel::colourOf (*this, kNameText));
    g.setFont (13.0f);
    g.drawText (r.info.name, 30, 0, width / 2, height, juce::Justification::centredLeft, true);

    g.setColour (QuendoLookAndFeel::colourOf (*this, kRangeText));
    g.setFont (11.0f);
    g.drawText (r.rangeText, width / 2, 0, width / 2 - 8, height, juce::Justification::centredRight, true);
}

void PluginParamSelector::confirmSelection()
{
    // The result follows the order of the rows, not that of the clicks, and may be empty. It
    // carries the details read from the processor, not those passed in as current.
    juce::Array<ExposedParamInfo> chosen;
    for (const auto& row : rows)
        if (row.selected)
            chosen.add (row.info);

    if (confirmCallback)
        confirmCallback (chosen);

    closeWindow();
}

// Cancel comes straight here, so the callback is not called at all; confirmSelection calls it
// first and then closes.
void PluginParamSelector::closeWindow()
{
    DialogLauncher::closeEnclosingDialog (*this);
}

void PluginParamSelector::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, kBackground));
}

void PluginParamSelector::resized()
{
    auto area = getLocalBounds().reduced (10);
    header.setBounds (area.removeFromTop (24));
    area.removeFromTop (6);

    layOutButtonRow (area, confirmButton, cancelButton);

    // Placed last, so the list gets the room that the header and the buttons leave.
    list.setBounds (area);
}
