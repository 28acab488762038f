#include "audio/FXChainProcessor.h"
#include "audio/Modulation.h"
#include "audio/ObjectMirror.h"
#include "model/IDs.h"
#include "model/ParameterRegistry.h"
#include "model/SpaceObject.h"
#include "support/JuceAssertionCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

// Every key once, and every slot the engine indexes by exactly one key: the lookups by slot
// and by key find the same entries, so no table can drift out of line with another.
TEST (ParameterRegistry, EachKeyHasOneEntryAndEachSlotOneKey)
{
    std::set<juce::String> keys;
    for (const auto& p : ParameterRegistry::all())
    {
        EXPECT_TRUE (keys.insert (p.getKey().toString()).second) << p.getKey().toString();
        EXPECT_EQ (ParameterRegistry::find (p.getKey()), &p);
        EXPECT_EQ (ParameterRegistry::find (p.getKey().toString()), &p);
    }
    EXPECT_EQ (ParameterRegistry::find (IDs::uuid), nullptr);
    EXPECT_EQ (ParameterRegistry::find (juce::String ("slot:mix")), nullptr);

    for (int slot = 0; slot < objectparams::NumObjectParams; ++slot)
    {
        const auto& p = ParameterRegistry::objectParam (slot);
        EXPECT_EQ (p.objectParam(), slot) << p.getKey().toString();
        EXPECT_EQ (SpaceObject::axisParams()[(size_t) slot], p.getKey());
        EXPECT_EQ (SpaceObject::gravityParams()[(size_t) slot + 3], p.getKey());

        // The source parameters are the run the mirror keeps their stored values in.
        const bool inRun = slot >= objectparams::firstSourceParam && slot <= objectparams::lastSourceParam;
        EXPECT_EQ (p.engine == EngineUse::source, inRun) << p.getKey().toString();
        if (inRun)
        {
            EXPECT_LT (ObjectMirror::sourceIndex (slot), (size_t) ObjectMirror::numSourceBaseValues);
        }
    }

    for (int k = 0; k < ParameterRegistry::numEffectParams; ++k)
        EXPECT_EQ (ParameterRegistry::effectParam (k)->slot, k);
    EXPECT_EQ (ParameterRegistry::effectParam (ParameterRegistry::numEffectParams), nullptr);

    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ (ParameterRegistry::position (axis).slot, axis);

    for (int s = 0; s < ParameterRegistry::numSourceSettings; ++s)
        EXPECT_EQ (ParameterRegistry::sourceSetting (static_cast<SourceSetting> (s)).slot, s);
}

// What modulation moves has a place in the engine, and the ranges agree with each other: a
// value a node lacks, an axis's reach and a new effect's values all lie where the control can
// show them.
TEST (ParameterRegistry, ModulationHasSlotsAndRangesHoldTheirDefaults)
{
    for (const auto& p : ParameterRegistry::all())
    {
        SCOPED_TRACE (p.getKey().toString().toStdString());

        const auto key = p.getKey().toString();
        if (p.receivesGravity() || p.showsHalos)
        {
            EXPECT_TRUE (p.objectParam() >= 0 || p.engine == EngineUse::position || p.engine == EngineUse::effect);
        }
        if (p.receivesGravity())
        {
            EXPECT_EQ (p.gravityKey->toString(), "gravRecv" + key.substring (0, 1).toUpperCase() + key.substring (1));
        }
        if (p.canFollowAxis() || p.showsHalos)
        {
            EXPECT_TRUE (p.hasMenu);
        }
        if (p.isBounded() && p.engine != EngineUse::effect)
        {
            EXPECT_EQ (p.clamp (p.absent), p.absent);
        }

        if (p.canFollowAxis())
        {
            ASSERT_TRUE (p.isBounded());
            EXPECT_GE (p.axis.min, p.control.min);
            EXPECT_LE (p.axis.max, p.control.max);
            EXPECT_EQ (p.axisMappedValue (0.0), p.axis.min);
            EXPECT_EQ (p.axisMappedValue (1.0), p.axis.max);
        }

        if (p.pairedWith != nullptr)
        {
            const auto& other = ParameterRegistry::get (*p.pairedWith);
            EXPECT_EQ (other.pairedWith, p.key);
            EXPECT_NE (other.isStartOfPair, p.isStartOfPair);
        }
    }

    for (const auto type : { FXType::Delay, FXType::Reverb, FXType::Chorus, FXType::Distortion })
    {
        EXPECT_FALSE (ParameterRegistry::effectParameters (type).empty());
        for (const auto& [parameter, initial] : ParameterRegistry::effectParameters (type))
        {
            EXPECT_EQ (parameter->engine, EngineUse::effect);
            EXPECT_EQ (parameter->clamp (initial), initial) << parameter->getKey().toString();
        }
    }
    EXPECT_TRUE (ParameterRegistry::effectParameters (FXType::Plugin).empty());
}

// An entry reads and writes a node in the form its type stores.
TEST (ParameterRegistry, ValuesAreReadAndStoredInTheirType)
{
    struct Case
    {
        const juce::Identifier& key;
        double written;
        juce::var stored, absent;
    };

    const Case cases[] {
        { IDs::gain, 0.1, (double) 0.1f, 0.0 },
        { IDs::seqTempo, 0.1, 0.1, 120.0 },
        { IDs::grainDensity, 8.9, 8, 8 },
        { IDs::looping, 0.0, false, true },
        { IDs::seqOctaveTranspose, 3.0, 3, 4 },
        { IDs::midiOutCCX, 7.0, 7, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.toString().toStdString());
        const auto& p = ParameterRegistry::get (c.key);
        juce::ValueTree node (IDs::spaceObject);
        EXPECT_TRUE (p.read (node).equalsWithSameType (c.absent));

        juce::UndoManager undo;
        p.write (node, c.written, &undo);
        EXPECT_TRUE (node[c.key].equalsWithSameType (c.stored));
        EXPECT_TRUE (p.read (node).equalsWithSameType (c.stored));
        undo.undo();
        EXPECT_FALSE (node.hasProperty (c.key));
    }

    // A value from outside is held to the control range; NaN reads as the minimum.
    const auto& tempo = ParameterRegistry::get (IDs::seqTempo);
    EXPECT_EQ (tempo.clamp (1.0e6), 999.0);
    EXPECT_EQ (tempo.clamp (std::nan ("")), 20.0);
    EXPECT_EQ (ParameterRegistry::get (IDs::name).clamp (-5.0), -5.0);
}

// An unknown key never becomes another parameter: it asserts in a debug build, and in any build
// the entry it gives is none of the table's, writes nothing and nothing moves it.
TEST (ParameterRegistry, AnUnknownKeyGivesAnEntryThatMovesNothing)
{
    JuceAssertionCapture assertions;
    const auto& unknown = ParameterRegistry::get (IDs::uuid);
#if JUCE_DEBUG
    EXPECT_EQ (assertions.finish(), 1);
#else
    EXPECT_EQ (assertions.finish(), 0);
#endif

    for (const auto& p : ParameterRegistry::all())
        EXPECT_NE (&p, &unknown) << p.getKey().toString();
    EXPECT_EQ (unknown.engine, EngineUse::none);
    EXPECT_EQ (unknown.objectParam(), -1);
    EXPECT_FALSE (unknown.receivesGravity() || unknown.canFollowAxis() || unknown.hasMenu || unknown.isBounded());

    juce::ValueTree node (IDs::spaceObject);
    node.setProperty (IDs::posX, 0.25, nullptr);
    juce::UndoManager undo;
    unknown.write (node, 0.75, &undo);
    unknown.writeValue (node, "text", &undo);
    EXPECT_EQ (node.getNumProperties(), 1);
    EXPECT_EQ ((double) node[IDs::posX], 0.25);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (unknown.read (node).equalsWithSameType (0.0));
}

// A built-in effect's cells say what the code does with it: its slider steps by 0.001; an axis
// sweeps its control range, which the render maps a bound coordinate onto; an LFO or gravity
// moves it by half that range per unit; a node without the key is modulated from the absent
// value, and is heard at the value a new slot is given (which the tab shows).
TEST (ParameterRegistry, BuiltInEffectCellsSayWhatTheCodeDoes)
{
    juce::ValueTree effect (IDs::effect);
    effect.setProperty (IDs::fxSlotUuid, "e", nullptr);
    juce::ValueTree fxChain (IDs::fxChain);
    fxChain.appendChild (effect, nullptr);
    juce::ValueTree object (IDs::spaceObject);
    object.appendChild (fxChain, nullptr);
    const auto lacking = ObjectMirror::read (object).effectSlots.at (0);

    for (int k = 0; k < ParameterRegistry::numEffectParams; ++k)
    {
        const auto& p = *ParameterRegistry::effectParam (k);
        SCOPED_TRACE (p.getKey().toString().toStdString());

        EXPECT_EQ (p.step, 0.001);

        ASSERT_TRUE (p.canFollowAxis());
        EXPECT_EQ (p.axis.min, p.control.min);
        EXPECT_EQ (p.axis.max, p.control.max);
        EXPECT_EQ (modulation::builtInFXAxisRange (k), modulation::builtInFXParamRange (k));

        const auto range = modulation::builtInFXParamRange (k);
        for (const auto base : { p.control.min, 0.5 * (p.control.min + p.control.max), p.control.max })
            for (const auto l : { -1.0f, -0.25f, 0.5f, 1.0f })
                EXPECT_NEAR (modulation::modulatedEffectValue ((float) base, range, l), p.modulatedValue (base, l),
                             1.0e-5 * p.control.length());

        EXPECT_FALSE (lacking.present[(size_t) k]);
        EXPECT_EQ (lacking.baseValue (k), (float) p.absent);
    }

    for (const auto type : { FXType::Delay, FXType::Reverb, FXType::Chorus, FXType::Distortion })
    {
        FXChainProcessor asBuilt, givenInitials;
        ASSERT_TRUE (asBuilt.addEffect (type, "e"));
        ASSERT_TRUE (givenInitials.addEffect (type, "e"));
        for (const auto& [parameter, initial] : ParameterRegistry::effectParameters (type))
            givenInitials.setEffectParam ("e", parameter->getKey(), initial);

        juce::Random random (7);
        for (auto* chain : { &asBuilt, &givenInitials })
            chain->prepareToPlay (48000.0, 512);

        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> a (2, 512), b (2, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    a.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
            b.makeCopyOf (a);
            juce::MidiBuffer midi;
            asBuilt.processBlock (a, midi);
            givenInitials.processBlock (b, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << toInt (type) << " block " << block;
        }
    }
}
