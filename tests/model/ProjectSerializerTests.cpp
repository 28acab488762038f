/*
 * Pins the JSON text of a session tree: the exact bytes of a new composition, the spelling of
 * numbers, and what the reader takes, refuses and makes of each value type. The first and last
 * tests go through temporary files and a Composition, which is built on an UndoManager declared
 * before it; the ones between work on strings alone. The round trip checks writer and reader
 * against each other, while hand-written texts check each side by itself, so a mistake the two
 * share would still show. Refusal means an invalid tree from fromJSON or false from loadFromFile,
 * with the composition left as it was.
 */
#include <gtest/gtest.h>

#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SpaceObject.h"

#include <cmath>
#include <limits>

TEST (ProjectSerializer, NewCompositionGivesTheGoldenLine)
{
    // The raw pieces join into a single line, so the space after each comma and colon counts. A
    // node without children, like "objects" here, is written without a "_children" key.
    const juce::String golden =
        R"({"_type": "composition", "name": "Untitled Composition", "tempo": 120.0, "sampleRate": 44100.0, "outputMode": 0, )"
        R"("resetOnPlay": true, "_children": [{"_type": "spaces", "_children": [{"_type": "space", "name": "Space 1", )"
        R"("colour": "ff533483", "duration": 30.0, "backgroundImage": "", "backgroundOpacity": 0.5, "backgroundFitMode": 0, )"
        R"("_children": [{"_type": "objects"}]}]}]})";
    EXPECT_EQ (ProjectSerializer::toJSON (Composition::createDefault()), golden);

    juce::UndoManager undo;
    Composition composition (undo);
    juce::TemporaryFile temp (".json");
    ASSERT_TRUE (ProjectSerializer::saveToFile (composition, temp.getFile()));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (temp.getFile().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), golden); // no byte-order mark, no trailing newline
}

TEST (ProjectSerializer, NumberForms)
{
    // A whole double keeps its ".0", so that it is read back as a double: 120.0 gives "120.0"
    // while the int -7 below gives "-7". Plain digits reach up to 999999.5 and the exponent form
    // takes over at 1.0e6; at the small end 1.5e-5 is still plain but 1.0e-5 is not. JSON has no
    // NaN or infinity, so both become null.
    const std::pair<double, const char*> cases[] {
        { 120.0, "120.0" },
        { 0.5, "0.5" },
        { 0.01, "0.01" },
        { -3.0, "-3.0" },
        { 2.0e6, "2.0e6" },
        { 0.0, "0.0" },
        { 1.0e-6, "1.0e-6" },
        { 1.0 / 3.0, "0.333333333333333" },
        { 999999.5, "999999.5" },
        { 1.5e-5, "0.000015" },
        { 1.0e-5, "1.0e-5" },
        { 1.0e6, "1.0e6" },
        { -2.5e7, "-2.5e7" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (ProjectSerializer::formatJSON (value), juce::String (text)) << value;

    // The cast selects the 64-bit overload or type; 5000000000 is past the 32-bit limit of
    // 2147483647 and must come out whole, without a point.
    EXPECT_EQ (ProjectSerializer::formatJSON ((juce::int64) 5000000000LL), "5000000000");
    EXPECT_EQ (ProjectSerializer::formatJSON (-7), "-7");
}

TEST (ProjectSerializer, RoundTripKeepsTypesOrderAndText)
{
    auto root = Composition::createDefault();
    auto objects = root.getChild (0).getChild (0).getChildWithName (IDs::objects);
    // The name mixes what needs escaping (quotes, a backslash, a newline) with two letters outside
    // ASCII that must stay as UTF-8 bytes.
    auto looper = SpaceObject::createDefault (juce::String::fromUTF8 ("Looper \"one\" \\ \xc3\xbcn\xc3\xaf\nline"), SpaceObjectType::WaveLooper);
    looper.setProperty (IDs::gain, 0.25, nullptr);
    // An int where the gain above is a double: the round trip has to keep the two apart.
    looper.setProperty (IDs::gravRecvGain, -1, nullptr);
    looper.setProperty ("big", (juce::int64) 5000000000LL, nullptr);
    looper.setProperty ("nan", std::numeric_limits<double>::quiet_NaN(), nullptr);
    // ValueTree handles share one node, so a SpaceObject made for a single statement still changes
    // looper itself.
    SpaceObject (looper).addLFO (IDs::gain, nullptr).setProperty (IDs::lfoSlew, 0.125, nullptr);
    juce::ValueTree mapping (IDs::midiCCMapping);
    mapping.setProperty (IDs::midiParam, "gain", nullptr).setProperty (IDs::midiCC, 7, nullptr).setProperty (IDs::midiChannel, 0, nullptr);
    looper.appendChild (mapping, nullptr);
    juce::ValueTree chain (IDs::fxChain), effect (IDs::effect), exposed (IDs::exposedParams), param (IDs::exposedParam);
    // The state is a string whose '+', '/' and '=' have to come back unchanged.
    effect.setProperty (IDs::effectType, 100, nullptr).setProperty (IDs::pluginState, "AAEC+/==", nullptr);
    param.setProperty (IDs::paramIndex, 2, nullptr).setProperty (IDs::paramMin, 20.0, nullptr);
    exposed.appendChild (param, nullptr);
    effect.appendChild (exposed, nullptr);
    chain.appendChild (effect, nullptr);
    looper.appendChild (chain, nullptr);
    objects.appendChild (looper, nullptr);
    auto path = SpaceObject::createDefault ("Path", SpaceObjectType::Path);
    // These three fractions are exact in binary, so going from float to double to text loses
    // nothing.
    SpaceObject (path).addPathPoint (0.125f, 0.25f, 0.75f, nullptr);
    objects.appendChild (path, nullptr);

    const auto text = ProjectSerializer::toJSON (root);
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\xc3\xbcn\xc3\xaf"))); // plain UTF-8, not escaped
    EXPECT_FALSE (text.contains ("\\u00"));

    const auto back = ProjectSerializer::fromJSON (text);
    ASSERT_TRUE (back.isValid());

    // The NaN comes back as void; apart from that the trees match in every type and order.
    auto expected = root.createCopy();
    // The key stays, with a void value, instead of disappearing. The change is made on a copy
    // because NaN never equals itself and would spoil the comparison.
    expected.getChild (0).getChild (0).getChildWithName (IDs::objects).getChild (0).setProperty ("nan", juce::var(), nullptr);
    EXPECT_TRUE (back.isEquivalentTo (expected));
    // Comparing the texts as well catches a changed order of properties or an int that turned into
    // a double (120 against 120.0), which a comparison of values can let through.
    EXPECT_EQ (ProjectSerializer::toJSON (back), ProjectSerializer::toJSON (expected));

    const auto backLooper = back.getChild (0).getChild (0).getChildWithName (IDs::objects).getChild (0);
    EXPECT_TRUE (backLooper[IDs::tempo].isVoid());
    EXPECT_TRUE (backLooper[IDs::gain].isDouble());
    EXPECT_TRUE (backLooper[IDs::grainDensity].isInt());
    EXPECT_TRUE (backLooper[IDs::looping].isBool());
    EXPECT_TRUE (backLooper["big"].isInt64());
    // An absent key reads as void too, so this line alone would not show that "nan" survived; the
    // comparison with expected does.
    EXPECT_TRUE (backLooper["nan"].isVoid());
    EXPECT_EQ (backLooper[IDs::name].toString(), looper[IDs::name].toString());
}

TEST (ProjectSerializer, MalformedAndTolerantInputs)
{
    // The root has to be an object with a "_type" that is not empty, and nothing but white space
    // may come before it. Text after a complete root is another matter, as the next case shows.
    for (const char* bad : { "", "   ", "{", "[]", R"({"name": "x"})", R"({"_type": ""})", "x{}" })
        EXPECT_FALSE (ProjectSerializer::fromJSON (bad).isValid()) << bad;

    // Of the three children, the number and the object without a "_type" are dropped and the rest
    // of the tree is kept.
    const auto tree = ProjectSerializer::fromJSON (
        R"({"_type": "objects", "_children": [{"_type": "space"}, 5, {"name": "y"}]} trailing words)");
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_TRUE (tree.getChild (0).hasType (IDs::space));

    EXPECT_EQ (ProjectSerializer::fromJSON (R"({"_type": "a", "_children": []})").getNumChildren(), 0);
    EXPECT_EQ (ProjectSerializer::fromJSON (R"({"_type": "a", "_children": 3})").getNumChildren(), 0);

    // Nesting far beyond any session is refused instead of recursing through the stack.
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_FALSE (ProjectSerializer::fromJSON (deep).isValid());
    // The same limit by way of nodes: each repeat opens an object and an array, so 5000 repeats
    // open about 10000 levels.
    const auto deepObjects = R"({"_type": "a", "_children": [)" + juce::String::repeatedString (R"({"_type": "a", "_children": [)", 5000);
    EXPECT_FALSE (ProjectSerializer::fromJSON (deepObjects).isValid());
}

TEST (ProjectSerializer, TruncatedAndHostileTextsAreRefusedWithinTheText)
{
    // Each ends inside a value: the reader must stop at the end of the text, not read past it.
    for (const char* bad : { "[-", R"({"_type": "a", "x": -)", "[1, -", "[\"\\", "[\"\\u12", "[tru", "[1.", "[1e", "[1e+",
                             R"({"_type": "a", "x": ')", "[-x]", R"({"_type")", R"({"": 1})" })
        EXPECT_FALSE (ProjectSerializer::fromJSON (bad).isValid()) << bad;

    // A double quote inside a single-quoted value must not hide the nesting that follows it.
    const auto hidden = R"({"_type": "a", "x": '"', "_children": )" + juce::String::repeatedString ("[", 100000);
    EXPECT_FALSE (ProjectSerializer::fromJSON (hidden).isValid());

    // Up to the limit is read; one level more is refused.
    const auto nested = [] (int levels) {
        // The root object is a level itself, so one bracket fewer than levels goes inside it: 3
        // levels give {"_type": "a", "x": [[]]}.
        return R"({"_type": "a", "x": )" + juce::String::repeatedString ("[", levels - 1)
               + juce::String::repeatedString ("]", levels - 1) + "}";
    };
    EXPECT_TRUE (ProjectSerializer::fromJSON (nested (ProjectSerializer::maxNestingDepth)).isValid());
    EXPECT_FALSE (ProjectSerializer::fromJSON (nested (ProjectSerializer::maxNestingDepth + 1)).isValid());
}

TEST (ProjectSerializer, ReadsValueTypesAsJuceJsonDoes)
{
    const auto tree = ProjectSerializer::fromJSON (
        R"({"_type": "a", "i": 2147483647, "big": 2147483648, "neg": -2147483648, "huge": 9223372036854775808, )"
        R"("d": -0.25e1, "inf": 1e4444444444444444, "zero": -5e-4444444444444444, "long": 0.1000000000000000000000000001, "s": 'it\'s', "e": "\u00fc\ud83d\ude00\/\t", "t": true, "n": null})");
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (tree["i"].isInt());
    EXPECT_EQ ((int) tree["i"], 2147483647);
    EXPECT_TRUE (tree["big"].isInt64());
    EXPECT_EQ ((juce::int64) tree["big"], juce::int64 (2147483648));
    // -2147483648 would fit in 32 bits, yet it is expected as int64, like its magnitude 2147483648
    // on the lines above.
    EXPECT_TRUE (tree["neg"].isInt64());
    EXPECT_EQ ((juce::int64) tree["neg"], -juce::int64 (2147483648));
    // 9223372036854775808 is one more than the largest int64, so it falls back to a double.
    EXPECT_TRUE (tree["huge"].isDouble());
    EXPECT_TRUE (tree["d"].isDouble());
    EXPECT_EQ ((double) tree["d"], -2.5);
    // An exponent beyond the range of a double gives infinity; the text is not refused for it.
    EXPECT_EQ ((double) tree["inf"], std::numeric_limits<double>::infinity());
    EXPECT_EQ ((double) tree["zero"], 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived the
    // underflow.
    EXPECT_TRUE (std::signbit ((double) tree["zero"]));
    EXPECT_EQ ((double) tree["long"], 0.1);
    EXPECT_EQ (tree["e"].toString(), juce::String (juce::CharPointer_UTF8 ("\xc3\xbc\xf0\x9f\x98\x80/\t")));
    EXPECT_EQ (tree["s"].toString(), "it's");
    EXPECT_TRUE (tree["t"].isBool());
    EXPECT_TRUE (tree["n"].isVoid());
}

TEST (ProjectSerializer, LoadFromFileLeavesCompositionOnFailure)
{
    juce::UndoManager undo;
    Composition composition (undo);
    // A name that no file below contains, so any replacement of the document would show.
    composition.getState().setProperty (IDs::name, "Keep", nullptr);
    juce::TemporaryFile temp (".json");

    // No text at all, text that is not JSON, and valid JSON whose root is an array.
    for (const char* content : { "", "not json", "[1, 2]" })
    {
        ASSERT_TRUE (temp.getFile().replaceWithText (content));
        EXPECT_FALSE (ProjectSerializer::loadFromFile (composition, temp.getFile()));
        EXPECT_EQ (composition.getState()[IDs::name].toString(), "Keep");
    }

    ASSERT_TRUE (temp.getFile().replaceWithText (ProjectSerializer::toJSON (Composition::createDefault())));
    EXPECT_TRUE (ProjectSerializer::loadFromFile (composition, temp.getFile()));
    EXPECT_EQ (composition.getState()[IDs::name].toString(), "Untitled Composition");
}
