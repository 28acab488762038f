#include "ui/inspector/PluginEditorWindow.h"

#include "ui/shell/DialogLauncher.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/ToolWindow.h"

/** The window's content: the editor, centred in at least the room it was given. */
class PluginEditorWindow::Holder : public juce::Component
{
public:
    explicit Holder (juce::AudioProcessorEditor* e) : editor (e)
    {
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
    }

    /** The least room kept, however small the editor makes itself. */
    void setMinimumSize (int width, int height)
    {
        minimumWidth = width;
        minimumHeight = height;
        fitEditor();
    }

    juce::AudioProcessorEditor& getEditor() const noexcept { return *editor; }

    void resized() override
    {
        // A resizable editor follows the window; any editor stays in its middle.
        if (editor->isResizable())
            editor->setSize (getWidth(), getHeight());
        editor->setCentrePosition (getLocalBounds().getCentre());
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get())
            fitEditor();
    }

private:
    void fitEditor()
    {
        setSize (juce::jmax (editor->getWidth(), minimumWidth), juce::jmax (editor->getHeight(), minimumHeight));
        editor->setCentrePosition (getLocalBounds().getCentre());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int minimumWidth = 0, minimumHeight = 0;
};

PluginEditorWindow::PluginEditorWindow (const juce::String& title, juce::AudioProcessorEditor* editor)
    : juce::DocumentWindow (title, QuendoLookAndFeel::colourOf (juce::LookAndFeel::getDefaultLookAndFeel(), QuendoLookAndFeel::panelBackgroundColourId),
                            juce::DocumentWindow::closeButton, false)
{
    const auto resizable = editor->isResizable();
    auto* holder = new Holder (editor);

    setUsingNativeTitleBar (true);
    setContentOwned (holder, true);
    setResizable (resizable, false);

    // An editor that comes out tiny would leave a window nobody can use.
    if (getWidth() < 100 || getHeight() < 100)
        holder->setMinimumSize (600, 400);

    // Built off the desktop and put on it once, at its place, as every dialog is; it stays
    // above the main window, as a tool window of it, where a click there would hide it behind.
    DialogLauncher::placeOverMainWindow (*this);
    if (auto* main = DialogLauncher::findMainWindow())
        ToolWindow::attach (*this, *main);
    setVisible (true);
    toFront (true);
}

juce::AudioProcessorEditor& PluginEditorWindow::getEditor() const noexcept
{
    return static_cast<Holder*> (getContentComponent())->getEditor();
}

void PluginEditorWindow::closeButtonPressed()
{
    delete this;
}
