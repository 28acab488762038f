#pragma once

#include <gtest/gtest.h>

#include <string>

/** Collects what JUCE prints on stderr while alive; debug builds print every failed jassert
    there ("JUCE Assertion failure in ..."), so a test can show that its calls trip none. */
class JuceAssertionCapture
{
public:
    JuceAssertionCapture() { ::testing::internal::CaptureStderr(); }
    ~JuceAssertionCapture()
    {
        if (! finished)
            finish();
    }

    /** Stops capturing and returns the number of JUCE assertions printed meanwhile. */
    int finish()
    {
        finished = true;
        output = ::testing::internal::GetCapturedStderr();
        int count = 0;
        for (auto pos = output.find (marker); pos != std::string::npos; pos = output.find (marker, pos + 1))
            ++count;
        return count;
    }

    const std::string& text() const { return output; }

private:
    static constexpr const char* marker = "JUCE Assertion failure";
    bool finished = false;
    std::string output;
};
