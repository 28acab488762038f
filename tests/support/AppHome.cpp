#include "support/AppHome.h"

#include <filesystem>

AppHome::AppHome()
{
    const auto file = home.getChildFile (".Tolvo/Tolvo.settings");
    if (file.getParentDirectory().createDirectory()
        && file.replaceWithText (
            R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="updateEndpoint" val="https://127.0.0.1:9/tolvo/latest-version.json"/></PROPERTIES>)"))
        settings = file;
}

AppHome::~AppHome()
{
    // Everything, sockets too: an application that was killed leaves its instance socket, which
    // juce::File's listing does not see.
    std::error_code ignored;
    std::filesystem::remove_all (home.getFullPathName().toStdString(), ignored);
}
