#include "cli/StopSignal.h"

#include <csignal>
#include <iterator>

namespace {

// Ctrl-C from a terminal, SIGTERM from `kill`, `timeout` or a service manager, SIGHUP when the
// terminal goes away: each asks the run to stop, so the take is kept and the status line shown.
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stopRequested = 0;
struct sigaction previousActions[std::size(stopSignals)] = {};

extern "C" void onInterrupt(int)
{
    stopRequested = 1;
}

} // namespace

StopSignal::StopSignal()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Not SA_RESTART: a wait the signal cuts short is bounded and simply ends early.
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(stopSignals); ++i) {
        sigaction(stopSignals[i], nullptr, &previousActions[i]);
        // A signal ignored on purpose (nohup, a background job) stays ignored.
        if (previousActions[i].sa_handler != SIG_IGN) {
            sigaction(stopSignals[i], &action, nullptr);
        }
    }
}

StopSignal::~StopSignal()
{
    for (size_t i = 0; i < std::size(stopSignals); ++i) {
        sigaction(stopSignals[i], &previousActions[i], nullptr);
    }
}

bool StopSignal::requested()
{
    return stopRequested != 0;
}
