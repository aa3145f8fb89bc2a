/*
 * Turns what happens to a run into the engine's state flags. Predicates sort the run kinds,
 * goAhead() and started() apply them, and the later transitions set flags without checking the
 * order they come in.
 */
#include "engine/RunState.h"

namespace {

bool playsOn(RunKind kind)
{
    return kind == RunKind::Playback || kind == RunKind::Overdub || kind == RunKind::Mixdown
        || kind == RunKind::StemExport;
}

bool recordsOn(RunKind kind)
{
    return kind == RunKind::Recording || kind == RunKind::Overdub;
}

bool rendersOn(RunKind kind)
{
    return kind == RunKind::Mixdown || kind == RunKind::StemExport;
}

bool takesSoundCard(RunKind kind)
{
    return kind == RunKind::Playback || kind == RunKind::Recording || kind == RunKind::Overdub
        || kind == RunKind::DeviceCheck || kind == RunKind::Calibration;
}

} // namespace

void RunState::goAhead(RunKind kind)
{
    // All three are assigned, so nothing stays up from an earlier kind: Mixdown raises playing and
    // rendering and lowers recording.
    playing_ = playsOn(kind);
    recording_ = recordsOn(kind);
    rendering_ = rendersOn(kind);
}

void RunState::userStop()
{
    playing_ = false;
    recording_ = false;
    rendering_ = false;
}

void RunState::started(RunKind kind)
{
    stopped_ = false;
    interrupted_ = false;
    // Mixdown, StemExport and Import leave the record device counted free.
    if (takesSoundCard(kind)) {
        recDeviceFree_ = false;
    }
}

void RunState::deviceTaken()
{
    playDeviceFree_ = false;
}

void RunState::reachedEnd()
{
    userStop();
    interrupted_ = false;
}

void RunState::interrupted()
{
    interrupted_ = true;
}

void RunState::ended(bool kept)
{
    // Replaces what interrupted() noted before: ended(true) clears it.
    interrupted_ = !kept;
}

void RunState::over()
{
    stopped_ = true;
    userStop();
}

void RunState::deviceReleased(bool closed)
{
    playDeviceFree_ = closed;
}

void RunState::recordDeviceReleased()
{
    recDeviceFree_ = true;
}
