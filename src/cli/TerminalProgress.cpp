/*
 * Draws a one-line bar on standard error, rewriting it in place. The setters only store what they
 * are given; redraw decides whether a drawing is due, and draw formats the line from the stored
 * state. The drawn_ flag says whether a bar is on screen, and so whether there is one to erase or
 * finish.
 */
#include "cli/TerminalProgress.h"

#include "engine/TimeText.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace {

constexpr int barWidth = 30;
constexpr std::chrono::milliseconds redrawInterval {100};

} // namespace

TerminalProgress::TerminalProgress(std::string label)
    : label_(std::move(label))
    , enabled_(::isatty(STDERR_FILENO) == 1)
    , started_(std::chrono::steady_clock::now())
{
}

TerminalProgress::~TerminalProgress()
{
    // One last draw bypasses the interval, so the final value shows before the line is ended.
    if (enabled_ && drawn_) {
        draw();
        std::cerr << std::endl;
    }
}

void TerminalProgress::setMax(int64_t max)
{
    // draw divides by max_, so it is kept at 1 or more.
    max_ = std::max<int64_t>(max, 1);
}

void TerminalProgress::setValue(int64_t value)
{
    value_ = value;
}

void TerminalProgress::setCaption(const std::string &caption)
{
    caption_ = caption;
}

void TerminalProgress::redraw()
{
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDrawn_ < redrawInterval) {
        return;
    }
    draw();
}

void TerminalProgress::clear()
{
    if (enabled_ && drawn_) {
        std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
    }
}

void TerminalProgress::draw()
{
    const double fraction = std::clamp(double(value_) / double(max_), 0.0, 1.0);
    // Truncated, not rounded: 50 of 200 fills 7 of the 30 cells and reads 25%.
    const int filled = int(fraction * barWidth);
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - started_);
    std::string line = "\r" + label_ + " [" + std::string(size_t(filled), '#')
        + std::string(size_t(barWidth - filled), '-') + "] " + std::to_string(int(fraction * 100))
        + "%";
    if (!caption_.empty()) {
        line += "  at " + caption_;
    }
    line += "  elapsed " + formatMinsSecs(elapsed.count());
    // Erasing to the end of the line removes the tail of a longer earlier drawing.
    std::cerr << line << "\033[K" << std::flush;
    drawn_ = true;
    lastDrawn_ = std::chrono::steady_clock::now();
}
