#pragma once

#include "audio/PluginManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The dialog that picks one effect plug-in from the scanned list, with a search field, and
    starts or stops a scan. Lives in a juce::DialogWindow, which it closes itself once it has
    reported a choice (the pointer it reports is valid during the call only).

    Every plug-in that takes an audio input is listed, whatever its category says; a note below
    the list tells how many others were left out. Each row names the plug-in's channels and the
    folder it lies in, which tells apart the same plug-in installed in two places; its tooltip is
    the plug-in's file. A row whose file has gone since the last
    scan is not reported: an alert says so and the dialog stays, for a scan to mend the list. */
class PluginBrowserDialog : public juce::Component,
                            public juce::ListBoxModel,
                            public juce::TextEditor::Listener,
                            public PluginManager::Listener
{
public:
    using ResultCallback = std::function<void (const juce::PluginDescription*)>;

    PluginBrowserDialog (PluginManager& pluginManager, ResultCallback onResult);
    ~PluginBrowserDialog() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::String getTooltipForRow (int row) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void pluginScanProgress (const juce::String& name, float progress) override;
    void pluginScanFinished() override;

    /** Rebuilds the rows from the known list and the search text. */
    void updateFilteredList();
    /** Reports the selected plug-in (null when none) and closes the window; a plug-in whose file
        is gone is refused with the "Plugin Not Found" alert instead. */
    void confirmSelection();
    /** Switches between the idle and the scanning layout. */
    void showScanUI (bool scanning);

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::Array<juce::PluginDescription>& getRows() const noexcept { return filtered; }
    juce::TextEditor& getSearchField() noexcept { return searchField; }
    juce::ListBox& getList() noexcept { return list; }
    juce::TextButton& getSelectButton() noexcept { return selectButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getScanButton() noexcept { return scanButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    /** Below the list: how many plug-ins matching the search are left out, and why; empty when none is. */
    juce::Label& getLeftOutNote() noexcept { return leftOutNote; }
    bool isScanning() const noexcept { return scanning; }

    /** What a row shows right of the name: the maker, the format and the folder of the file
        (the home folder written as "~"). */
    static juce::String detailsOf (const juce::PluginDescription&);
    /** The note for plug-ins left out of the list for taking no audio input, of which
        `instruments` say they are instruments ("2 instruments are not listed: they take no audio
        input"); empty for none. */
    static juce::String describeLeftOut (int leftOut, int instruments);
    double getProgress() const noexcept { return progress; }

private:
    static juce::String makerAndFormatOf (const juce::PluginDescription&);
    static juce::String folderOf (const juce::PluginDescription&);
    void startScan();
    void cancel();

    PluginManager& pluginManager;
    ResultCallback resultCallback;
    juce::TextEditor searchField;
    juce::ListBox list;
    juce::TextButton selectButton { "Select" };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton scanButton { "Scan for Plugins" };
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    juce::Label statusLabel;
    juce::TextButton stopButton { "Stop" };
    juce::Label leftOutNote;
    bool scanning = false;
    juce::Array<juce::PluginDescription> filtered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginBrowserDialog)
};
