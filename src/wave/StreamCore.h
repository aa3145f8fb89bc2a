#pragma once

// The buffer semantics every backend shares: OutputQueue and InputQueue hold the header life
// cycle of one open stream, CompletionSignal wakes the engine's waitForCompletion().
//
// How the wave front (WaveFront.h) and a backend's driver share the work:
// - The front keeps one CompletionSignal; waitForCompletion(timeout) is signal.wait().
// - On open, the front checks the device id, builds an OutputQueue or InputQueue with the
//   format and the signal, and the backend checks the format and starts the driver. Header
//   calls on a handle forward to the queue (prepare, unprepare, write/add, pause, restart,
//   start, stop, reset); underrunCount and overrunCount read underruns() and overruns().
// - From the audio callback, once per period: OutputQueue::render(out, frames) fills the
//   device's buffer (silence where nothing is queued or while paused); InputQueue::capture(in,
//   frames) stores what came in. Both are lock-free and never wait; the queues coordinate
//   reset, stop and device loss with them on their own, so the driver keeps running through
//   those calls.
// - On close, return checkClose() when it is not MMSYSERR_NOERROR (headers still queued);
//   otherwise stop the driver so that no callback runs any more, and only then destroy the
//   queue.
// - When the device vanishes (an error from the driver, a stream that ended on its own), call
//   deviceLost() from any thread but the callback itself: the queued headers come back done,
//   and write, add, start and restart answer MMSYSERR_NODRIVER until the handle is closed.
//   Reset, unprepare and close keep working, so the engine can release what it holds.

#include "wave/CompletionSignal.h"
#include "wave/InputQueue.h"
#include "wave/OutputQueue.h"
