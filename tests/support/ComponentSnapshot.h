#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

/** What a tree of components shows, as lines of text, so that a view can be held against one
    made afresh and the first difference read: one line for each visible component, depth first,
    siblings from top to bottom and left to right. A line holds the component's class and name,
    its bounds in the root's coordinates, and what JUCE's kinds show: a label's or an editor's
    text, a button's text and state, a slider's range, value and text, a menu's items and choice,
    a scroll bar's range, a viewport's position; then whether it is disabled and its properties
    (colours set on it among them). What a class of the caller's own paints from its members is
    added by `more`. Message thread only. */
namespace componentsnapshot
{
/** Text for what a component shows beyond the generic description; empty for nothing. */
using More = std::function<juce::String (juce::Component&)>;

inline juce::String className (const juce::Component& c)
{
    int status = 0;
    const std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name != nullptr ? juce::String (name.get()) : juce::String (typeid (c).name());
}

inline juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** What one component shows, its children apart. */
inline juce::String shows (juce::Component& c)
{
    juce::StringArray parts;
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        parts.add ("text " + quoted (label->getText()));
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
        parts.add ("text " + quoted (editor->getText()));
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        parts.add ("button " + quoted (button->getButtonText()) + (button->getToggleState() ? " on" : " off"));
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        parts.add ("slider " + juce::String (slider->getValue()) + " in " + juce::String (slider->getMinimum()) + ".."
                   + juce::String (slider->getMaximum()) + " step " + juce::String (slider->getInterval()) + " reads "
                   + quoted (slider->getTextFromValue (slider->getValue())));
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
    {
        juce::StringArray items; // walked once: the menu's own look-ups by index walk it from the start each time
        for (juce::PopupMenu::MenuItemIterator item (*combo->getRootMenu(), true); item.next();)
            if (const auto& i = item.getItem(); i.itemID != 0)
                items.add (juce::String (i.itemID) + " " + quoted (i.text));
        parts.add ("menu [" + items.joinIntoString (", ") + "] chosen " + juce::String (combo->getSelectedId()) + " reads "
                   + quoted (combo->getText()));
    }
    if (auto* bar = dynamic_cast<juce::ScrollBar*> (&c))
        parts.add ("scroll " + juce::String (bar->getCurrentRangeStart()) + " + " + juce::String (bar->getCurrentRangeSize())
                   + " of " + juce::String (bar->getMaximumRangeLimit()));
    if (auto* viewport = dynamic_cast<juce::Viewport*> (&c))
        parts.add ("viewing " + viewport->getViewPosition().toString());
    if (! c.isEnabled())
        parts.add ("disabled");
    for (const auto& property : c.getProperties())
        parts.add (property.name.toString() + "=" + property.value.toString());
    return parts.joinIntoString ("; ");
}

/** One visible component: how deep it lies, its class and name, its bounds in the root's
    coordinates, and what it shows. */
struct Line
{
    int depth = 0;
    juce::String kind;
    juce::Rectangle<int> bounds;
    juce::String shown;

    bool showsTheSame (const Line& other) const { return depth == other.depth && kind == other.kind && shown == other.shown; }
    bool operator== (const Line& other) const { return showsTheSame (other) && bounds == other.bounds; }
    juce::String toString() const { return kind + " (" + bounds.toString() + ")" + (shown.isEmpty() ? juce::String() : " " + shown); }
};

inline void describeInto (juce::Component& root, juce::Component& c, int depth, const More& more, std::vector<Line>& lines)
{
    Line line { depth, className (c), root.getLocalArea (&c, c.getLocalBounds()), shows (c) };
    if (c.getName().isNotEmpty())
        line.kind << " " << quoted (c.getName());
    if (more)
        if (const auto extra = more (c); extra.isNotEmpty())
            line.shown << (line.shown.isEmpty() ? "" : "; ") << extra;
    lines.push_back (line);

    // Children in the order the eye reads them: the order they were added in depends on what
    // the view showed before.
    std::vector<juce::Component*> children;
    for (auto* child : c.getChildren())
        if (child->isVisible())
            children.push_back (child);
    std::stable_sort (children.begin(), children.end(), [] (const juce::Component* a, const juce::Component* b) {
        return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX();
    });
    for (auto* child : children)
        describeInto (root, *child, depth + 1, more, lines);
}

/** The lines of a tree of components, the root's first. */
inline std::vector<Line> describe (juce::Component& root, const More& more = {})
{
    std::vector<Line> lines;
    describeInto (root, root, 0, more, lines);
    return lines;
}

/** Where two descriptions first part, with the line before for its place, and, when that is
    only a place or a size (a panel grown by a row), also the first line that shows something
    else; empty when they are the same. */
inline juce::String firstDifference (const std::vector<Line>& shown, const std::vector<Line>& expected)
{
    const auto text = [] (const std::vector<Line>& lines, size_t i) {
        return i < lines.size() ? lines[i].toString() : juce::String ("(nothing more)");
    };
    const auto report = [&] (size_t i) {
        return "line " + juce::String ((int) i + 1) + (i > 0 ? ", after " + shown[i - 1].toString() : juce::String())
               + "\n  shown:    " + text (shown, i) + "\n  expected: " + text (expected, i);
    };
    const auto count = std::max (shown.size(), expected.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (i < shown.size() && i < expected.size() && shown[i] == expected[i])
            continue;

        auto difference = report (i);
        if (i < shown.size() && i < expected.size() && shown[i].showsTheSame (expected[i]))
            for (size_t j = i + 1; j < count; ++j)
                if (j >= shown.size() || j >= expected.size() || ! shown[j].showsTheSame (expected[j]))
                {
                    difference << "\nand what they show first parts at " << report (j);
                    break;
                }
        return difference;
    }
    return {};
}
} // namespace componentsnapshot
