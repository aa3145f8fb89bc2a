#pragma once

#include "engine/format/MessageHost.h"

#include <chrono>
#include <cstdint>
#include <string>

// What the engine needs from its surroundings. The program's window, the command-line companion
// and the tests each supply their own; the engine never sees a widget or an event loop.

class EngineHost : public MessageHost
{
public:
    ~EngineHost() override = default;

    // Let the user interface handle what is pending, then sleep until something happens: a user
    // event, a device buffer coming back (hosts wait on the wave service's completion wait), or
    // maxSleep passing. Called on the engine's thread between the steps of a run. Never spins.
    virtual void yield(std::chrono::milliseconds maxSleep) = 0;

    // The coarse clock: a counter the host raises by one every 5000 ms. The engine resets it to 0
    // before each wait for a device buffer and gives up once it passes 5.
    virtual int clockTicks() const = 0;
    virtual void setClockTicks(int ticks) = 0;

    // A remark on a run that goes on: the devices ran late, the take may be out of step. Not a
    // question and not an error, so no message box: the window shows it on its status line,
    // tamrix-cli on standard error. Ignored by default.
    virtual void remark(const std::string &text) { (void)text; }
};

// Optional observers a run reports to. A run skips an observer that is not set.
class ProgressObserver
{
public:
    virtual ~ProgressObserver() = default;
    virtual int64_t max() const = 0;
    virtual void setMax(int64_t max) = 0;
    virtual int64_t value() const = 0;
    virtual void setValue(int64_t value) = 0;
};

class TimeLabelObserver
{
public:
    virtual ~TimeLabelObserver() = default;
    virtual void setCaption(const std::string &caption) = 0;
};

class ChannelMeterObserver
{
public:
    virtual ~ChannelMeterObserver() = default;
    // Items are numbered 1..count, one per track; full scale is 32767.
    virtual int count() const = 0;
    virtual void setValue(int item, int value) = 0;
    // The item's sound clipped; its indicator stays lit until the user clears it.
    virtual void showClip(int /*item*/) { }
    // Nothing plays through the item any more (its run ended, its input was let go): it shows
    // no level and holds no peak. A clip indicator stays.
    virtual void clear(int item) { setValue(item, 0); }
};
