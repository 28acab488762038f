#include "support/AppHome.h"

AppHome::AppHome()
{
    const auto file = home.getChildFile (".Tolvo/Tolvo.settings");
    if (file.getParentDirectory().createDirectory()
        && file.replaceWithText (
            R"(<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="updateEndpoint" val="https://127.0.0.1:9/tolvo/latest-version.json"/></PROPERTIES>)"))
        settings = file;
}
