#pragma once

// What the engine runs. The window and tamrix-cli prepare the first four from the settings
// (RunPreparation.h); the others are started by their own calls.
enum class RunKind {
    Playback,
    Recording,
    Overdub,
    Mixdown,
    StemExport,
    Import,
    DeviceCheck,
    Calibration
};

// Where the engine stands between and during its runs. The engine object owns one; the runs, the
// window and tamrix-cli change it only through the transitions below, each named for what
// happened, and read it through the names the rest of the program knows it by.
//
// Everything here happens on the engine thread; the window's and the command line's handlers
// call userStop() from inside a run's yield.
class RunState
{
public:
    // False while a run is in progress: header updates wait for its end.
    bool Stopped() const { return stopped_; }
    // The continue flags: a run that plays (playback, overdub, mixdown, export) goes on while
    // Playing, the record run while Recording.
    bool Playing() const { return playing_; }
    bool Recording() const { return recording_; }
    // Up beside Playing while a run renders the recording into files (a mixdown, an export).
    bool Rendering() const { return rendering_; }
    // How the last run ended: true when a failure cut it short, or STOP a mixdown or an export.
    bool Interrupted() const { return interrupted_; }
    // False from the start of a run that takes the sound devices until its end.
    bool RecDeviceFree() const { return recDeviceFree_; }
    // False from the moment a run takes its device until it has released it; a device that would
    // not close stays counted busy.
    bool PlayDeviceFree() const { return playDeviceFree_; }

    // The caller's go-ahead, just before the run's call: the continue flags of its kind.
    void goAhead(RunKind kind);
    // STOP: every continue flag goes down. The run notices at its next buffer and ends.
    void userStop();

    // The run's side, in the order a run meets them.
    // The run begins: Stopped and Interrupted go down; a run that opens the sound card marks the
    // record device busy.
    void started(RunKind kind);
    // The run took its device (or, for a file pass, the place of one).
    void deviceTaken();
    // The recording or the span ran out: the continue flags go down and the run ends whole.
    void reachedEnd();
    // A device or file failure, or STOP where it leaves a run incomplete.
    void interrupted();
    // The run went as far as it could: Interrupted unless what it did stands (kept).
    void ended(bool kept);
    // The first step of every end: the run is over as far as anyone outside it can tell (it still
    // stores what came back and lets go of its devices), Stopped, and no continue flag it left up
    // may be taken for one under way.
    void over();
    // The run let go of its device; closed false when the device would not close.
    void deviceReleased(bool closed = true);
    // The record device is free again, whichever way the run left.
    void recordDeviceReleased();

private:
    bool stopped_ = true;
    bool playing_ = false;
    bool recording_ = false;
    bool rendering_ = false;
    bool interrupted_ = false;
    bool recDeviceFree_ = true;
    bool playDeviceFree_ = true;
};
