/*
 * Shows the known plug-ins as a searchable, sorted list and reports the chosen one through a
 * callback. The painting, tooltip, selection and confirm code reads its rows from one array,
 * filtered, which is rebuilt when the dialog opens, when the search text changes and when a scan
 * ends. A scan switches the dialog to a second layout with progress, status and a stop button, and
 * back again at its end. Select and Cancel both report first and close the window afterwards.
 */
#include "ui/inspector/PluginBrowserDialog.h"

#include "audio/PluginChannelLayout.h"
#include "ui/inspector/DialogButtonRow.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
constexpr int kBackground = QuendoLookAndFeel::panelBackgroundColourId;
constexpr int kEvenRow = QuendoLookAndFeel::browserEvenRowColourId;
constexpr int kSelectedRow = QuendoLookAndFeel::selectedRowColourId;
constexpr int kNameText = QuendoLookAndFeel::rowNameTextColourId;
constexpr int kDetailText = QuendoLookAndFeel::rowDetailTextColourId;
constexpr int kHintText = QuendoLookAndFeel::hintTextColourId;
constexpr int kProgressBackground = QuendoLookAndFeel::fieldBackgroundColourId;

struct PluginNameComparator
{
    // The same plug-in in two folders comes in the order of its files, the same at every look.
    static int compareElements (const juce::PluginDescription& a, const juce::PluginDescription& b)
    {
        // Names that differ only in case count as equal here, so "Echo" and "echo" are ordered by
        // their files.
        const auto byName = a.name.compareIgnoreCase (b.name);
        return byName != 0 ? byName : a.fileOrIdentifier.compare (b.fileOrIdentifier);
    }
};
} // namespace

PluginBrowserDialog::PluginBrowserDialog (PluginManager& manager, ResultCallback onResult)
    : pluginManager (manager), resultCallback (std::move (onResult))
{
    // Paired with removeListener in the destructor, so that the manager does not call a dialog
    // that is gone.
    pluginManager.addListener (this);

    searchField.setMultiLine (false);
    searchField.setTextToShowWhenEmpty ("Search plugins...", QuendoLookAndFeel::colourOf (*this, kHintText));
    searchField.addListener (this);
    addAndMakeVisible (searchField);

    list.setModel (this);
    list.setRowHeight (28);
    list.setColour (juce::ListBox::backgroundColourId, QuendoLookAndFeel::colourOf (*this, kBackground));
    addAndMakeVisible (list);

    selectButton.onClick = [this] { confirmSelection(); };
    cancelButton.onClick = [this] { cancel(); };
    scanButton.onClick = [this] { startScan(); };
    stopButton.onClick = [this] { pluginManager.stopScan(); };
    addAndMakeVisible (selectButton);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (scanButton);

    progressBar.setColour (juce::ProgressBar::backgroundColourId, QuendoLookAndFeel::colourOf (*this, kProgressBackground));
    statusLabel.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, kDetailText));
    statusLabel.setFont (juce::Font (11.0f));
    // These start hidden, unlike the children above: showScanUI reveals the scan controls, and
    // updateFilteredList the note.
    addChildComponent (progressBar);
    addChildComponent (statusLabel);
    addChildComponent (stopButton);
    leftOutNote.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, kDetailText));
    leftOutNote.setFont (juce::Font (12.0f));
    addChildComponent (leftOutNote);

    // Fills the rows from what is already known, without a scan. The layout done inside it still
    // works on an empty size; setSize then triggers the real one.
    updateFilteredList();
    setSize (500, 450);
}

PluginBrowserDialog::~PluginBrowserDialog()
{
    pluginManager.removeListener (this);
}

int PluginBrowserDialog::getNumRows()
{
    return filtered.size();
}

void PluginBrowserDialog::updateFilteredList()
{
    filtered.clearQuick();
    const auto query = searchField.getText().toLowerCase();

    // What a plug-in takes decides, not its category: an effect may call itself an instrument too.
    int leftOut = 0, instruments = 0;
    for (const auto& type : pluginManager.getKnownPluginList().getTypes())
    {
        // An empty query lets everything through; otherwise a match in the name, the maker or the
        // category is enough, in either case. This test comes before the channel test, so the note
        // counts just those left-out plug-ins that the search would have found.
        if (query.isNotEmpty() && ! type.name.toLowerCase().contains (query)
            && ! type.manufacturerName.toLowerCase().contains (query) && ! type.category.toLowerCase().contains (query))
            continue;

        if (type.numInputChannels <= 0)
        {
            ++leftOut;
            instruments += type.isInstrument ? 1 : 0;
            continue;
        }

        filtered.add (type);
    }
    leftOutNote.setText (describeLeftOut (leftOut, instruments), juce::dontSendNotification);
    leftOutNote.setVisible (leftOut > 0);
    // The note takes its strip from the list's room, so showing or hiding it needs a new layout.
    resized();

    if (filtered.size() > 1)
    {
        PluginNameComparator comparator;
        filtered.sort (comparator);
    }

    // updateContent picks up the new row count. The repaint is needed as well, because a new
    // search can give the same number of rows with other plug-ins in them.
    list.updateContent();
    list.repaint();
}

void PluginBrowserDialog::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A ListBox may ask for rows beyond the last one, to fill its empty space, so the index is
    // checked before it is used.
    if (! juce::isPositiveAndBelow (row, filtered.size()))
        return;

    const auto& type = filtered.getReference (row);
    g.fillAll (selected ? QuendoLookAndFeel::colourOf (*this, kSelectedRow) : (row % 2 != 0 ? QuendoLookAndFeel::colourOf (*this, kBackground) : QuendoLookAndFeel::colourOf (*this, kEvenRow)));

    g.setColour (QuendoLookAndFeel::colourOf (*this, kNameText));
    g.setFont (14.0f);
    g.drawText (type.name, 8, 0, width / 2 - 8, height, juce::Justification::centredLeft, true);

    g.setColour (QuendoLookAndFeel::colourOf (*this, kDetailText));
    g.setFont (12.0f);

    // A folder too long for the row loses its start, not the end that tells folders apart.
    const auto box = width / 2 - 8;
    const auto head = makerAndFormatOf (type);
    const auto folder = folderOf (type);
    auto details = head + folder;
    // Drops one more character from the front of the folder until the line fits: "~/Plugins/FX"
    // becomes ".../Plugins/FX", then "...Plugins/FX". The maker, format and channels in head are
    // not cut here. The loop ends with at least the last character of the folder kept; if even
    // that is too wide, drawText shortens the line with its own ellipsis.
    for (int cut = 1; g.getCurrentFont().getStringWidthFloat (details) > (float) box && cut < folder.length(); ++cut)
        details = head + "..." + folder.substring (cut);
    g.drawText (details, width / 2, 0, box, height, juce::Justification::centredRight, true);
}

juce::String PluginBrowserDialog::makerAndFormatOf (const juce::PluginDescription& type)
{
    return type.manufacturerName + "  |  " + type.pluginFormatName + "  |  " + PluginChannelLayout::describeChannels (type)
           + "  |  ";
}

// The noun is "instrument" just when all the left-out plug-ins are instruments. So (3, 1) gives "3
// plug-ins are not listed: they take no audio input", and (1, 1) gives "1 instrument is not
// listed: it takes no audio input".
juce::String PluginBrowserDialog::describeLeftOut (int leftOut, int instruments)
{
    if (leftOut <= 0)
        return {};
    const auto one = leftOut == 1;
    const auto noun = juce::String (instruments == leftOut ? "instrument" : "plug-in") + (one ? "" : "s");
    return juce::String (leftOut) + " " + noun + (one ? " is" : " are") + " not listed: "
           + (one ? "it takes" : "they take") + " no audio input";
}

juce::String PluginBrowserDialog::folderOf (const juce::PluginDescription& type)
{
    // The identifier need not be an absolute path, and the plain File constructor would assert on
    // one that is not.
    auto folder = juce::File::createFileWithoutCheckingPath (type.fileOrIdentifier).getParentDirectory().getFullPathName();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    // The added "/" keeps a neighbour with a longer name apart: with the home "/Users/me",
    // "/Users/me/FX" becomes "~/FX" while "/Users/me2/FX" stays as it is.
    if (folder == home || folder.startsWith (home + "/"))
        folder = "~" + folder.substring (home.length());
    return folder;
}

// Gives the uncut text; paintListBoxItem joins the same two parts itself, since it shortens the
// folder alone.
juce::String PluginBrowserDialog::detailsOf (const juce::PluginDescription& type)
{
    return makerAndFormatOf (type) + folderOf (type);
}

juce::String PluginBrowserDialog::getTooltipForRow (int row)
{
    return juce::isPositiveAndBelow (row, filtered.size()) ? filtered.getReference (row).fileOrIdentifier : juce::String();
}

void PluginBrowserDialog::selectedRowsChanged (int)
{
    // With nothing selected getSelectedRow returns -1, which fails the range check and disables
    // the button.
    selectButton.setEnabled (juce::isPositiveAndBelow (list.getSelectedRow(), filtered.size()));
}

void PluginBrowserDialog::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // confirmSelection takes its row from the list, not from an argument, so the clicked row has
    // to be selected first.
    list.selectRow (row);
    confirmSelection();
}

void PluginBrowserDialog::textEditorTextChanged (juce::TextEditor&)
{
    updateFilteredList();
}

void PluginBrowserDialog::confirmSelection()
{
    const auto row = list.getSelectedRow();

    // Listed by an earlier scan, gone since: loading it would only fail, and say less.
    if (juce::isPositiveAndBelow (row, filtered.size()))
    {
        const auto& type = filtered.getReference (row);
        // Just a missing file is refused here; a problem of another kind does not stop the plug-in
        // from being reported.
        if (pluginManager.findProblem (type).kind == PluginProblem::Kind::fileNotFound)
        {
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle ("Plugin Not Found")
                                              .withMessage ("The file of \"" + type.name + "\" is gone:\n" + type.fileOrIdentifier
                                                            + "\n\n\"Scan for Plugins\" brings the list up to date.")
                                              .withButton ("OK"),
                                          nullptr);
            // Leaves before the callback and the close, so the caller hears nothing yet and the
            // user can pick another row or scan.
            return;
        }
    }

    // Reported before the close, because the pointer leads into filtered, which goes when the
    // dialog does. Without a valid row the caller gets null, the same answer as from Cancel.
    if (resultCallback)
        resultCallback (juce::isPositiveAndBelow (row, filtered.size()) ? &filtered.getReference (row) : nullptr);

    DialogLauncher::closeEnclosingDialog (*this);
}

void PluginBrowserDialog::cancel()
{
    if (resultCallback)
        resultCallback (nullptr);

    DialogLauncher::closeEnclosingDialog (*this);
}

void PluginBrowserDialog::startScan()
{
    // Comes before the scan call, so that a scan ending within that call still leaves the idle
    // layout behind.
    showScanUI (true);

    // The dialog can be closed while a scan runs. The SafePointer turns null when the component is
    // deleted, and the completion callback then does nothing.
    juce::Component::SafePointer<PluginBrowserDialog> safeThis (this);
    pluginManager.scanForPlugins ([safeThis] {
        if (safeThis != nullptr)
            safeThis->showScanUI (false);
    });
}

// The end of a scan can bring two calls with false, one from the completion callback and one from
// pluginScanFinished. Both set the same state and rebuild the same rows, so the second changes
// nothing.
void PluginBrowserDialog::showScanUI (bool shouldScan)
{
    scanning = shouldScan;
    scanButton.setEnabled (! shouldScan);
    scanButton.setButtonText (shouldScan ? "Scanning..." : "Scan for Plugins");
    progressBar.setVisible (shouldScan);
    statusLabel.setVisible (shouldScan);
    stopButton.setVisible (shouldScan);

    if (shouldScan)
        progress = 0.0;

    // resized reads scanning, so the flag has to be set before this call.
    resized();

    if (! shouldScan)
        updateFilteredList();
}

void PluginBrowserDialog::pluginScanProgress (const juce::String& name, float newProgress)
{
    // The progress bar holds a reference to this variable and polls it, so storing the value is
    // enough to move the bar.
    progress = newProgress;
    statusLabel.setText (name, juce::dontSendNotification);
}

void PluginBrowserDialog::pluginScanFinished()
{
    showScanUI (false);
}

void PluginBrowserDialog::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, kBackground));
}

void PluginBrowserDialog::resized()
{
    // Strips are taken off this rectangle one after another, and the list comes last with what
    // remains. At the initial width of 500 the top row has 480 px: 340 for the search field, a gap
    // of 6 and 134 for the scan button. A running scan costs the list another 46 px (24 + 2 + 16 +
    // 4).
    auto area = getLocalBounds().reduced (10);

    auto top = area.removeFromTop (28);
    searchField.setBounds (top.removeFromLeft (top.getWidth() - 140));
    top.removeFromLeft (6);
    scanButton.setBounds (top.removeFromLeft (134));
    area.removeFromTop (6);

    if (scanning)
    {
        auto progressRow = area.removeFromTop (24);
        stopButton.setBounds (progressRow.removeFromRight (60));
        progressRow.removeFromRight (6);
        progressBar.setBounds (progressRow);
        area.removeFromTop (2);
        statusLabel.setBounds (area.removeFromTop (16));
        area.removeFromTop (4);
    }

    layOutButtonRow (area, selectButton, cancelButton);
    // Depends on the note's visibility, so updateFilteredList sets that before it asks for a
    // layout.
    if (leftOutNote.isVisible())
        leftOutNote.setBounds (area.removeFromBottom (22));

    list.setBounds (area);
}
