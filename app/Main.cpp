#include "app/QuendoApplication.h"

static juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QuendoApplication();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
