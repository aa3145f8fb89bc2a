#pragma once

#include "engine/EngineHost.h"

#include <chrono>
#include <cstdint>
#include <string>

// A progress bar with the elapsed time, on standard error and only when standard error is a
// terminal; elsewhere every call does nothing, so scripts see nothing but the result. The engine
// sets its maximum and value and the position caption; the host redraws it at each yield, which
// keeps the elapsed time moving while the value stands still.
class TerminalProgress final : public ProgressObserver, public TimeLabelObserver
{
public:
    explicit TerminalProgress(std::string label);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    bool enabled() const { return enabled_; }

    int64_t max() const override { return max_; }
    void setMax(int64_t max) override;
    int64_t value() const override { return value_; }
    void setValue(int64_t value) override;
    void setCaption(const std::string &caption) override;

    // Draws the bar again when enough time has passed since the last drawing.
    void redraw();
    // Erases the bar's line, for a message to take it; the next redraw brings it back.
    void clear();

private:
    void draw();

    std::string label_;
    bool enabled_;
    bool drawn_ = false;
    int64_t max_ = 1;
    int64_t value_ = 0;
    std::string caption_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDrawn_;
};
