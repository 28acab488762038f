#pragma once

#include "audio/PluginManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The dialog that picks one effect plug-in from the scanned list, with a search field, and
    starts or stops a scan. Lives in a juce::DialogWindow, which it closes itself once it has
    reported a choice (the pointer it reports is valid during the call only). */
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
    void textEditorTextChanged (juce::TextEditor&) override;
    void pluginScanProgress (const juce::String& name, float progress) override;
    void pluginScanFinished() override;

    /** Rebuilds the rows from the known list and the search text. */
    void updateFilteredList();
    /** Reports the selected plug-in (null when none) and closes the window. */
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
    bool isScanning() const noexcept { return scanning; }
    double getProgress() const noexcept { return progress; }

private:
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
    bool scanning = false;
    juce::Array<juce::PluginDescription> filtered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginBrowserDialog)
};
