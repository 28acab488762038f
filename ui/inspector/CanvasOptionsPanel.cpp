/*
 * Sets up and lays out the widgets for a background image, without being a component itself. addTo
 * makes them children of another component, hidden at first, and attaches the caller's listeners.
 * setVisible then shows or hides them together, and place puts them at fixed heights. The panel
 * owns the widgets, so it has to live as long as they are in use.
 */
#include "ui/inspector/CanvasOptionsPanel.h"

#include "ui/inspector/InspectorLayout.h"

CanvasOptionsPanel::CanvasOptionsPanel()
{
    opacityCaption.setText ("Opacity:", juce::dontSendNotification);
    opacity.setSliderStyle (juce::Slider::LinearHorizontal);
    opacity.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    opacity.setRange (0.0, 100.0, 1.0);
    opacity.setValue (50.0, juce::dontSendNotification);
    opacity.setTextValueSuffix ("%");
    // Item id 1 is Stretch, which the counting menu stores as 0.
    fitMode.combo.setSelectedId (1, juce::dontSendNotification);
}

void CanvasOptionsPanel::addTo (juce::Component& content, juce::Slider::Listener& sliderListener,
                                juce::Button::Listener& buttonListener)
{
    // The casts give the braced list one element type, without which it could not be deduced.
    for (auto* c : { static_cast<juce::Component*> (&chooseImage), static_cast<juce::Component*> (&imageLabel),
                     static_cast<juce::Component*> (&opacityCaption), static_cast<juce::Component*> (&opacity),
                     static_cast<juce::Component*> (&clearImage) })
        content.addChildComponent (c);
    fitMode.addTo (content);
    opacity.addListener (&sliderListener);
    chooseImage.addListener (&buttonListener);
    clearImage.addListener (&buttonListener);
}

void CanvasOptionsPanel::setVisible (bool shouldShow)
{
    for (auto* c : { static_cast<juce::Component*> (&chooseImage), static_cast<juce::Component*> (&imageLabel),
                     static_cast<juce::Component*> (&opacityCaption), static_cast<juce::Component*> (&opacity),
                     static_cast<juce::Component*> (&clearImage) })
        c->setVisible (shouldShow);
    fitMode.setVisible (shouldShow);
}

int CanvasOptionsPanel::place (int width)
{
    using namespace InspectorLayout;
    placeRow (chooseImage, 0, width);
    placeRow (imageLabel, 30, width);
    placeCaptionRow (opacityCaption, opacity, 66, width);
    fitMode.place (100, width);
    placeRow (clearImage, 138, width);
    // The last row starts at 138, which leaves 28 for it.
    return 166;
}
