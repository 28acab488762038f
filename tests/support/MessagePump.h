#pragma once

/** Runs the message loop on the calling (message) thread for the given time, dispatching
    everything that is posted meanwhile: callAsync tasks, timers, async updates. Modal loops are
    off in this build, so runDispatchLoopUntil does not exist. */
void pumpMessages (int milliseconds);
