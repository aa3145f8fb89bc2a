#pragma once

#include <cstdint>

// What the engine object asks of the run in progress while one lives: the runs sit above the
// engine object, so it sees them only through this.
class RunInProgress
{
public:
    virtual ~RunInProgress() = default;
    // The open recording's length in bytes; -1 when none is open.
    virtual int64_t dataFileLength() const = 0;
    // The gains or play selections changed: a run that mixes on the audio thread hears of it at
    // once, not at its next buffer.
    virtual void mixValuesChanged() const { }
};
