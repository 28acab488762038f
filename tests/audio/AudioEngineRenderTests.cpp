/*
 * Plays small scenes block by block on the test's own thread and compares the samples and the
 * engine's reported state with values worked out by hand. A test builds an EngineScene, edits the
 * document through value tree properties and renders; the result is read from the device's last
 * block or from the engine's getters. Edits show up only in blocks rendered after them, so the
 * order of edit, render and check matters throughout. A second thread appears only where the
 * engine's lock has to be busy, and the message loop is pumped only where work is left to a timer.
 */
#include "EngineScene.h"
#include "audio/NonFinite.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace enginetest;

namespace
{
/** One device block while another thread holds the engine's lock. */
void renderBlockWhileTheLockIsHeld (EngineScene& scene)
{
    // The two flags fix the order: the block starts only after the lock is taken, and the lock is
    // let go only after the block has returned. A render that waited for the lock would therefore
    // hang the test instead of passing late.
    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&] {
        // The lock has to be held by another thread, because a JUCE critical section is
        // re-entrant: taken here on the rendering thread, it would not keep the render out.
        const juce::ScopedLock sl (scene.engine.getLock());
        holding = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! holding)
        std::this_thread::yield();

    scene.device.renderBlock (kBlock);
    release = true;
    holder.join();
}

/** The last sample of a channel: past the filter's start and every per-block ramp. */
float lastOf (const juce::AudioBuffer<float>& b, int channel)
{
    // The buffer must hold at least one sample, or the index would be -1.
    return b.getSample (channel, b.getNumSamples() - 1);
}
} // namespace

TEST (AudioEngineRender, DcThroughTheStereoMapping)
{
    EngineScene scene;
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.0f, scene.dcFile (0.2f));
    scene.startPlaying();

    struct Case
    {
        float x, z, left, right;
    };

    // Pan follows X, level follows Z (1 - 0.9 z); the filter passes DC. The limiter's make-up
    // gain rides on everything below its threshold.
    const Case cases[] { { 0.5f, 0.0f, 0.2f, 0.2f }, { 0.5f, 1.0f, 0.02f, 0.02f }, { 0.0f, 0.0f, 0.2f, 0.0f } };

    // One scene serves all cases, so each starts from the state the previous one left. At z = 1
    // the level is 0.2 * (1 - 0.9) = 0.02; a centred object reaches both channels at full level,
    // and x = 0 leaves nothing on the right.
    for (const auto& c : cases)
    {
        object.setProperty (IDs::posX, c.x, nullptr);
        object.setProperty (IDs::posZ, c.z, nullptr);
        // 20 blocks are 10240 samples, about 0.21 s, which leaves the move from the previous case
        // time to settle before the last sample is read.
        scene.device.render (20);

        const auto& out = scene.device.lastBlock();
        EXPECT_NEAR (lastOf (out, 0), c.left * kLimiterGain, 1e-4f) << "x " << c.x << " z " << c.z;
        EXPECT_NEAR (lastOf (out, 1), c.right * kLimiterGain, 1e-4f) << "x " << c.x << " z " << c.z;
    }
}

TEST (AudioEngineRender, CrossfadeOfPointThreeSecondsLastsTwentyNineBlocks)
{
    // The spaces sit on opposite sides so that each has a channel to itself: the right one shows
    // the fade-in alone, the left one what remains of the old space.
    EngineScene scene;
    auto spaceB = scene.addSpace();
    scene.addObject (SpaceObjectType::WaveLooper, 0.0f, 0.5f, 0.0f, scene.dcFile (0.2f), 0); // hard left
    scene.addObject (SpaceObjectType::WaveLooper, 1.0f, 0.5f, 0.0f, scene.dcFile (0.2f), 1); // hard right
    scene.startPlaying();
    ASSERT_NEAR (lastOf (scene.device.lastBlock(), 0), 0.2f * kLimiterGain, 1e-4f);

    scene.engine.observeSpace (spaceB);
    EXPECT_TRUE (scene.engine.isCrossfadeActive());
    // The old space holds a single object, hence one fading chain.
    EXPECT_EQ (scene.engine.getNumFadingChains(), 1);

    // The new space fades in at sin(k * 512 / 14400 * pi/2); the 29th block ends the fade at
    // full gain.
    for (int k = 1; k <= 29; ++k)
    {
        scene.device.renderBlock (kBlock);
        // 0.3 s are 14400 samples, or 28.125 blocks, so the fade ends inside block 29. The gain is
        // read at a block's end: after block 14 it is sin (7168 / 14400 * pi/2), about 0.705.
        const float expected = k < 29 ? std::sin ((float) k * 512.0f / 14400.0f * juce::MathConstants<float>::halfPi) : 1.0f;
        EXPECT_NEAR (lastOf (scene.device.lastBlock(), 1), 0.2f * kLimiterGain * expected, 2e-4f) << "block " << k;
        EXPECT_EQ (scene.engine.isCrossfadeActive(), k < 29) << "block " << k;
    }

    // The old space is gone from the mix once its fade has ended; its chains go on the
    // message thread, where the engine's timer picks the render's request up.
    EXPECT_EQ (scene.engine.getNumFadingChains(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return scene.engine.getNumFadingChains() == 0; }, 5000));
    // False means that nothing is pending any more: the timer has already served the request that
    // the end of the fade raised.
    EXPECT_FALSE (scene.engine.handleCleanUpRequest());

    scene.device.render (10);
    EXPECT_NEAR (lastOf (scene.device.lastBlock(), 0), 0.0f, 1e-4f);
}

TEST (AudioEngineRender, MuteFadesOverTenMillisecondsAndTheSourceThenHolds)
{
    EngineScene scene;
    // Two seconds at 48 kHz make 96000 samples, the length the playhead check at the end divides
    // by.
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.0f, scene.dcFile (0.2f, 1, 2.0));
    scene.startPlaying();
    const auto uuid = EngineScene::uuidOf (object);

    object.setProperty (IDs::muted, true, nullptr);
    scene.device.renderBlock (kBlock);
    const auto& out = scene.device.lastBlock();
    const float full = 0.2f * kLimiterGain;

    // 480 steps at 48 kHz: sample i carries 1 - (i + 1) / 480.
    EXPECT_NEAR (out.getSample (0, 100), full * (1.0f - 101.0f / 480.0f), 1e-4f);
    // Sample 239 is the 240th of 480 steps, so exactly half the level is left. Sample 479 is the
    // last step, and the block's remaining 32 samples must stay at zero.
    EXPECT_NEAR (out.getSample (0, 239), full * 0.5f, 1e-4f);
    EXPECT_NEAR (out.getSample (0, 479), 0.0f, 1e-5f);
    EXPECT_NEAR (peakOf (out, 0, 480), 0.0f, 1e-5f);

    AudioEngine::WaveformInfo before, after;
    // Taken after the block that held the fade, during which the source still ran. From here on
    // the playhead must not move at all, which is why the two positions are compared for equality.
    ASSERT_TRUE (scene.engine.getWaveformInfo (uuid, before));
    scene.device.render (10);
    ASSERT_TRUE (scene.engine.getWaveformInfo (uuid, after));
    EXPECT_EQ (before.playheadPosition, after.playheadPosition);
    EXPECT_EQ (peakOf (scene.device.lastBlock(), 0), 0.0f);

    object.setProperty (IDs::muted, false, nullptr);
    scene.device.renderBlock (kBlock);
    EXPECT_NEAR (scene.device.lastBlock().getSample (0, 239), full * 0.5f, 1e-4f);
    ASSERT_TRUE (scene.engine.getWaveformInfo (uuid, after));
    // The playhead is a fraction of the file, and the source runs for the whole block in which it
    // fades back in: 512 / 96000, about 0.0053. It continues from where the mute had held it.
    EXPECT_NEAR (after.playheadPosition - before.playheadPosition, 512.0f / 96000.0f, 1e-7f);
}

TEST (AudioEngineRender, SoloSilencesTheOthers)
{
    EngineScene scene;
    auto left = scene.addObject (SpaceObjectType::WaveLooper, 0.0f, 0.5f, 0.0f, scene.dcFile());
    scene.addObject (SpaceObjectType::WaveLooper, 1.0f, 0.5f, 0.0f, scene.dcFile());
    scene.startPlaying();
    EXPECT_GT (lastOf (scene.device.lastBlock(), 1), 0.1f);

    left.setProperty (IDs::soloed, true, nullptr);
    // Only the second block is checked, which leaves the first one to any fade the solo causes.
    scene.device.render (2);
    EXPECT_NEAR (lastOf (scene.device.lastBlock(), 0), 0.2f * kLimiterGain, 1e-4f);
    EXPECT_EQ (peakOf (scene.device.lastBlock(), 1), 0.0f);
}

TEST (AudioEngineRender, GravityInfluenceFollowsTheLaw)
{
    // The objects differ only in Z, by 0.5, and B alone has gravity. No sound files are needed, as
    // only the influences and positions are read.
    EngineScene scene;
    auto a = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
    auto b = scene.addObject (SpaceObjectType::GrainCloud, 0.5f, 0.5f, 1.0f);
    a.setProperty (IDs::gravRecvGain, 1, nullptr);
    a.setProperty (IDs::gravRecvGrainPitch, -1, nullptr);
    b.setProperty (IDs::gravity, 1.0, nullptr);
    scene.engine.observeSpace (scene.space());
    scene.device.start();

    scene.device.renderBlock (kBlock); // gravity moves also while the transport is stopped
    const auto uuid = EngineScene::uuidOf (a);
    // exp (-1.5) is about 0.223. The receive setting gives the sign, so 1 on gain and -1 on grain
    // pitch yield the same amount in opposite directions.
    EXPECT_NEAR (scene.engine.getGravityInfluence (uuid, IDs::gain), std::exp (-1.5f), 1e-6f);
    EXPECT_NEAR (scene.engine.getGravityInfluence (uuid, IDs::grainPitch), -std::exp (-1.5f), 1e-6f);
    EXPECT_EQ (scene.engine.getGravityInfluence (uuid, IDs::posY), 0.0f);
    // B is the only source, and an object does not act on itself.
    EXPECT_EQ (scene.engine.getGravityInfluence (EngineScene::uuidOf (b), IDs::gain), 0.0f);

    // Position gravity pulls A towards B in proportion to the separation.
    a.setProperty (IDs::gravRecvPosZ, 1, nullptr);
    scene.device.renderBlock (kBlock);
    EXPECT_EQ (scene.engine.getGravityInfluence (uuid, IDs::posY), 0.1f);
    float x, y, z;
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    // The pull is the separation times the influence: 0.5 + 0.5 * 0.223, about 0.612. X stays put
    // because both objects share it.
    EXPECT_NEAR (z, 0.5f + 0.5f * std::exp (-1.5f), 1e-5f);
    EXPECT_FLOAT_EQ (x, 0.5f);
}

TEST (AudioEngineRender, PathObjectsReceiveNoPositionGravity)
{
    EngineScene scene;
    auto path = scene.addPath ({ { 0, 0.0f, 0.5f, 0.5f }, { 1, 1.0f, 0.5f, 0.5f } });
    path.setProperty (IDs::gravRecvPosX, 1, nullptr);
    auto b = scene.addObject (SpaceObjectType::WaveLooper, 0.9f, 0.5f, 0.5f);
    b.setProperty (IDs::gravity, 1.0, nullptr);
    scene.startPlaying (0);

    // The path's position is 0.5, midway between its points. With the source at 0.9 and the
    // receive setting on, any pull would have moved it during these 50 blocks.
    scene.device.render (50);
    float x, y, z;
    ASSERT_TRUE (scene.engine.getModulatedPosition (EngineScene::uuidOf (path), x, y, z));
    EXPECT_FLOAT_EQ (x, 0.5f);
}

TEST (AudioEngineRender, PathFollowingTakesTenSecondsAPass)
{
    EngineScene scene;
    // The points are added in reverse: the first number, not the place in the list, sets the
    // order. That is why the pass has to end at x = 1.
    auto path = scene.addPath ({ { 1, 1.0f, 0.5f, 0.5f }, { 0, 0.0f, 0.5f, 0.5f } });
    // Its own place differs from the path in Y (0.2 against 0.5), so Y tells whether the object is
    // following.
    auto follower = scene.addObject (SpaceObjectType::WaveLooper, 0.3f, 0.2f, 0.1f, scene.dcFile());
    follower.setProperty (IDs::linkedPathUUID, EngineScene::uuidOf (path), nullptr);
    follower.setProperty (IDs::pathFollowing, true, nullptr);
    // No blocks are rendered at the start, so the counts below measure the time from the beginning
    // of the pass.
    scene.startPlaying (0);
    const auto uuid = EngineScene::uuidOf (follower);

    scene.device.render (469); // 5.0027 s
    float x, y, z, t;
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    EXPECT_NEAR (x, 0.5f, 0.001f);
    EXPECT_FLOAT_EQ (y, 0.5f);
    ASSERT_TRUE (scene.engine.getPathTraversalPosition (uuid, t));
    EXPECT_NEAR (t, 469.0f * 512.0f / 480000.0f, 1e-5f);

    // 937 blocks are 479744 samples, just short of the 480000 in a pass; the next block takes the
    // count to 480256.
    scene.device.render (937 - 469); // 9.995 s
    EXPECT_TRUE (scene.engine.getPathTraversalPosition (uuid, t));
    scene.device.render (1); // 10.005 s: the pass ends at the last point
    EXPECT_FALSE (scene.engine.getPathTraversalPosition (uuid, t));
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    EXPECT_FLOAT_EQ (x, 1.0f);

    scene.device.render (1); // then back at its own place
    ASSERT_TRUE (scene.engine.getModulatedPosition (uuid, x, y, z));
    EXPECT_FLOAT_EQ (x, 0.3f);
    EXPECT_FLOAT_EQ (y, 0.2f);
}

TEST (AudioEngineRender, StoppedOrLockBusyBlocksAreSilentAndHoldTheTransport)
{
    EngineScene scene;
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.0f, scene.dcFile());
    auto lfo = SpaceObject (object).addLFO (IDs::posX, nullptr);
    // At 5 Hz a block of 512 samples moves the LFO by about 0.053 of a cycle, enough for
    // neighbouring blocks to give different values.
    lfo.setProperty (IDs::lfoRate, 5.0, nullptr);
    const auto uuid = EngineScene::uuidOf (object);
    scene.engine.observeSpace (scene.space());
    scene.device.start();

    // Stopped: silent, the position stays at 0, the LFO moves on.
    scene.device.renderBlock (kBlock);
    const float first = scene.engine.getLFOCurrentValue (uuid, IDs::posX);
    scene.device.renderBlock (kBlock);
    EXPECT_EQ (peakOf (scene.device.lastBlock(), 0), 0.0f);
    EXPECT_EQ (scene.engine.getTransport().getPositionInSeconds(), 0.0);
    EXPECT_NE (scene.engine.getLFOCurrentValue (uuid, IDs::posX), first);

    scene.engine.getTransport().play();
    scene.device.render (5);
    EXPECT_GT (peakOf (scene.device.lastBlock(), 0), 0.1f);
    const double position = scene.engine.getTransport().getPositionInSeconds();
    const float lfoValue = scene.engine.getLFOCurrentValue (uuid, IDs::posX);

    // Lock held by another thread: silent, and nothing advances.
    renderBlockWhileTheLockIsHeld (scene);

    EXPECT_EQ (peakOf (scene.device.lastBlock(), 0), 0.0f);
    EXPECT_EQ (peakOf (scene.device.lastBlock(), 1), 0.0f);
    // Exact equality is meant: a skipped block must leave the transport and the LFO untouched, and
    // the block after it must move the transport on again.
    EXPECT_EQ (scene.engine.getTransport().getPositionInSeconds(), position);
    EXPECT_EQ (scene.engine.getLFOCurrentValue (uuid, IDs::posX), lfoValue);

    scene.device.renderBlock (kBlock);
    EXPECT_GT (scene.engine.getTransport().getPositionInSeconds(), position);
}

TEST (AudioEngineRender, EveryDeviceCallAndStartCountsAsASignOfLife)
{
    // What tells a running device from one that stopped calling: any call counts, rendered or
    // not, and so does a start.
    EngineScene scene;
    const auto calls = [&scene] { return scene.engine.getDeviceCallbackCount(); };
    const auto first = calls();

    scene.device.renderBlock (kBlock); // before the start: silent, unprepared
    EXPECT_EQ (calls(), first + 1);
    scene.device.start();
    EXPECT_EQ (calls(), first + 2);
    scene.device.renderBlock (kBlock);
    EXPECT_EQ (calls(), first + 3);
    // The two counters part here: the busy block below must raise the callback count but not the
    // rendered count.
    const auto rendered = scene.engine.getRenderedBlockCount();

    renderBlockWhileTheLockIsHeld (scene); // silent, not rendered

    EXPECT_EQ (scene.engine.getRenderedBlockCount(), rendered);
    EXPECT_EQ (calls(), first + 4);
}

TEST (AudioEngineRender, BinauralCentredObjectIsEqualLeftAndRight)
{
    EngineScene scene;
    scene.composition.setOutputMode (1);
    // The phase grows with the square of the sample index, so the tone sweeps the whole band again
    // and again. That gives the ear filters a broad spectrum to work on, where a constant would
    // show only their response at DC.
    scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.2f,
                     scene.files.write ("noise", "wav", TestAudioFiles::make (1, 48000, [] (int, int i) { return 0.2f * std::sin (0.05f * (float) i * (float) i); })));
    scene.startPlaying();

    const auto out = scene.device.render (10);
    const float left = out.getRMSLevel (0, 0, out.getNumSamples());
    EXPECT_GT (left, 0.01f);
    // The two sides are compared by RMS over ten blocks, to within 0.01 % of the left level.
    EXPECT_NEAR (out.getRMSLevel (1, 0, out.getNumSamples()), left, left * 1e-4f);

    // Moved to the left, the left ear gets more.
    scene.objects().getChild (0).setProperty (IDs::posX, 0.0, nullptr);
    // These ten blocks are dropped so that the move has settled before the levels are measured.
    scene.device.render (10);
    const auto moved = scene.device.render (10);
    EXPECT_GT (moved.getRMSLevel (0, 0, moved.getNumSamples()), 1.2f * moved.getRMSLevel (1, 0, moved.getNumSamples()));
}

TEST (AudioEngineRender, LongDeviceBlocksRenderAsPreparedSizePieces)
{
    // Each run builds its own scene, so both start from the same state and differ only in the size
    // of the device's blocks.
    const auto renderWith = [] (int deviceBlock, int blocks) {
        EngineScene scene;
        auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.2f, 0.5f, 0.3f, scene.rampFile());
        SpaceObject (object).addLFO (IDs::posX, nullptr);
        scene.startPlaying (0);
        return scene.device.render (blocks, deviceBlock);
    };

    const auto pieces = renderWith (kBlock, 8);
    // Both runs give 4096 samples. The match must be exact: with an LFO on the pan, a 2048-sample
    // block rendered in one go would update the position less often and give other samples.
    const auto whole = renderWith (4 * kBlock, 2);

    ASSERT_EQ (whole.getNumSamples(), pieces.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ (whole.getSample (c, i), pieces.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (AudioEngineRender, ANonFiniteSampleLeavesAsSilenceAndNothingSticks)
{
    // The scene itself plays silence, so anything else in the output can come only from the sample
    // put in below.
    EngineScene scene;
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.0f, scene.dcFile (0.0f));
    juce::ValueTree fx (IDs::fxChain);
    fx.appendChild (makeEffect ("echo", 0), nullptr); // a delay: its feedback would hold a NaN for good
    object.appendChild (fx, nullptr);
    scene.startPlaying (2);

    // A sample holding one NaN and one infinity, as a plug-in or a damaged buffer could produce.
    auto sample = TestAudioFiles::constant (1, 48000, 0.0f);
    // At normal speed these two samples fall into block 1 of the loop below, which covers 512 to
    // 1023. The 40 blocks read 20480 of the 48000 samples, so the looper does not come round to
    // them again.
    sample.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    sample.setSample (0, 1001, std::numeric_limits<float>::infinity());
    auto* looper = scene.engine.getChain (EngineScene::uuidOf (object))->looper;
    looper->setFileData (std::move (sample), kRate);
    looper->trigger();

    for (int block = 0; block < 40; ++block)
    {
        scene.device.renderBlock (kBlock);
        const auto& out = scene.device.lastBlock();
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_FALSE (NonFinite::any (out.getReadPointer (c), out.getNumSamples())) << "block " << block;
            // The first four blocks may carry a disturbance, though never a non-finite value.
            // After that the output must be silent, which it would not be if the delay's feedback
            // or a filter had kept something.
            if (block >= 4)
            {
                ASSERT_LT (peakOf (out, c), 1.0e-6f) << "block " << block << " channel " << c;
            }
        }
    }
}
