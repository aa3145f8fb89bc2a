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
};
