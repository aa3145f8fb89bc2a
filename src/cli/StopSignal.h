#pragma once

// Ctrl-C as the STOP button. While an object of this class lives, the first SIGINT only raises a
// flag, which the host reads between the steps of a run; the handler is then reset, so a second
// Ctrl-C ends the program at once should a run stop answering.
class StopSignal
{
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    static bool requested();
};
