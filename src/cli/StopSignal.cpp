#include "StopSignal.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
struct sigaction previousAction = {};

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
    sigaction(SIGINT, &action, &previousAction);
}

StopSignal::~StopSignal()
{
    sigaction(SIGINT, &previousAction, nullptr);
}

bool StopSignal::requested()
{
    return stopRequested != 0;
}
