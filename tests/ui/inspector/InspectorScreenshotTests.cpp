#include "InspectorScene.h"

#include "ui/shell/QuendoLookAndFeel.h"

#include <gtest/gtest.h>

using namespace inspectortest;

namespace
{
/** The inspector drawn as the application draws it: its look-and-feel and the 280 px column,
    first as the application shows it (580 px high, sections folded by default), then with every
    section unfolded and the panel tall enough to show all of its content. */
struct DrawnInspector
{
    QuendoLookAndFeel lookAndFeel;
    std::unique_ptr<InspectorScene> scene;
    juce::Image firstView;

    explicit DrawnInspector (const std::function<void (InspectorScene&)>& setUp)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        scene = std::make_unique<InspectorScene>();
        auto& inspector = scene->inspector;
        inspector.viewport.setScrollBarThickness (lookAndFeel.getDefaultScrollbarWidth());
        setUp (*scene);
        inspector.setSize (280, 580);
        firstView = paint();

        for (auto* section : inspector.getSections())
            section->header.collapsed = false;
        inspector.resized();
        inspector.setSize (280, juce::jmax (580, inspector.propertiesContent.getBottom() + inspector.viewport.getY() + 8));
    }

    ~DrawnInspector()
    {
        scene.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::Image paint() const { return scene->inspector.createComponentSnapshot (scene->inspector.getLocalBounds(), true, 1.0f); }
};

/** Visible controls of the inspector whose text the width the layout gives them would cut, or
    squeeze (as labels do to fit) below 90 % of its width, where it starts to look cramped. */
juce::StringArray crampedTexts (juce::Component& root, QuendoLookAndFeel& lookAndFeel)
{
    constexpr float leastScale = 0.9f;
    juce::StringArray clipped;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (! c.isVisible() || c.getWidth() <= 0)
            return;

        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && ! label->isBeingEdited())
        {
            const auto font = lookAndFeel.getLabelFont (*label);
            const auto room = label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth();
            // A label that asks to be squeezed further (a bound row's caption) is held to its own limit.
            const auto ownScale = label->getMinimumHorizontalScale();
            const auto scale = ownScale > 0.0f ? juce::jmin (leastScale, ownScale) : leastScale;
            // A label as high as several lines of its font wraps its text onto them.
            const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds());
            const auto lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
            if (font.getStringWidthFloat (label->getText()) * scale > (float) (room * lines))
                clipped.add ("label \"" + label->getText() + "\" in " + juce::String (room) + " px");
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        {
            const auto font = lookAndFeel.getTextButtonFont (*button, button->getHeight());
            if (font.getStringWidthFloat (button->getButtonText()) > (float) button->getWidth() - 8.0f)
                clipped.add ("button \"" + button->getButtonText() + "\" in " + juce::String (button->getWidth()) + " px");
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
        {
            // The look-and-feel's tick box and text area.
            const juce::Font font (juce::jmin (15.0f, (float) toggle->getHeight() * 0.75f));
            const auto room = toggle->getWidth() - juce::roundToInt (font.getHeight() * 1.1f) - 12;
            if (font.getStringWidthFloat (toggle->getButtonText()) > (float) room)
                clipped.add ("toggle \"" + toggle->getButtonText() + "\" in " + juce::String (toggle->getWidth()) + " px");
        }

        for (auto* child : c.getChildren())
            visit (*child);
    };
    for (auto* child : root.getChildren())
        visit (*child);
    return clipped;
}

void writeShot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TOLVO_SHOTS_DIR", {});
    if (folder.isEmpty())
        return;

    const juce::File file = juce::File (folder).getChildFile ("inspector-" + name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

// Every kind of object, the summary of several and the space options, in stereo and binaural:
// no caption, value, button or toggle text is cut or cramped by the width the layout gives it. With
// TOLVO_SHOTS_DIR set the drawings are written there as PNGs, to be looked at.
TEST (InspectorDrawing, NoTextIsCutOrCrampedInAnyKindOrMode)
{
    struct Case
    {
        const char* name;
        std::function<void (InspectorScene&)> setUp;
    };
    auto single = [] (SpaceObjectType type) { return [type] (InspectorScene& s) { s.select ({ s.add (type) }); }; };

    // A background image that is there but cannot be shown.
    const juce::TemporaryFile folder;
    const auto damagedImage = folder.getFile().getChildFile ("beach-at-dusk.jpg");
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_TRUE (damagedImage.replaceWithText ("cut short"));

    const Case cases[] = {
        { "wave-looper", single (SpaceObjectType::WaveLooper) },
        { "step-sequencer", [] (InspectorScene& s) {
             auto node = s.add (SpaceObjectType::StepSequencer);
             node.setProperty (IDs::numSteps, 16, nullptr);
             s.select ({ node });
         } },
        { "grain-cloud", single (SpaceObjectType::GrainCloud) },
        { "path", [] (InspectorScene& s) {
             auto node = s.add (SpaceObjectType::Path);
             SpaceObject (node).addPathPoint (0.25f, 0.5f, 0.75f, nullptr);
             s.selection.select (node[IDs::uuid].toString());
             s.selection.selectPoint (0);
             s.flush();
         } },
        { "several", [] (InspectorScene& s) { s.select ({ s.add (SpaceObjectType::WaveLooper), s.add (SpaceObjectType::GrainCloud) }); } },
        { "several-effects", [] (InspectorScene& s) {
             s.select ({ s.add (SpaceObjectType::WaveLooper), s.add (SpaceObjectType::GrainCloud) });
             s.click (s.inspector.effectsTabButton);
         } },
        { "space-options", [] (InspectorScene&) {} },
        { "space-options-unreadable-image", [&damagedImage] (InspectorScene& s) {
             s.inspector.isImageUnreadable = [] (const juce::String&) { return true; };
             s.composition.getActiveSpaceState().setProperty (IDs::backgroundImage, damagedImage.getFullPathName(), nullptr);
             s.flush();
             EXPECT_EQ (s.inspector.canvasOptions.imageLabel.getText(), "beach-at-dusk.jpg (unreadable)");
         } },
    };

    for (const auto& c : cases)
        for (const int mode : { 0, 1 })
        {
            const auto name = juce::String (c.name) + (mode == 1 ? "-binaural" : "-stereo");
            SCOPED_TRACE (name);
            DrawnInspector drawn ([&] (InspectorScene& s) {
                s.composition.setOutputMode (mode);
                s.flush();
                c.setUp (s);
            });
            writeShot (drawn.firstView, name + "-first-view");
            writeShot (drawn.paint(), name);
            EXPECT_EQ (crampedTexts (drawn.scene->inspector, drawn.lookAndFeel).joinIntoString ("; "), "");
        }
}
