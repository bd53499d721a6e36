// Waiting for the end of a run: SIGINT or SIGTERM (Ctrl-C on other systems).
#pragma once

namespace quarn::devserver {

// Call first thing in main, before any thread starts, so that every thread
// leaves the stop signals to waitForStopSignal.
void holdStopSignals();
// Blocks until a stop signal arrives.
void waitForStopSignal();
// A client that goes away while an answer is written must not end the
// process; the write fails instead.
void ignoreBrokenPipes();

}  // namespace quarn::devserver
