#pragma once

// Ctrl-C, SIGTERM and SIGHUP as the STOP button. While an object of this class lives, the first
// of each only raises a flag, which the host reads between the steps of a run; that signal's
// handler is then reset, so a second one ends the program at once should a run stop answering.
class StopSignal
{
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    static bool requested();
};
