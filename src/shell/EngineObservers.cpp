/*
 * Passes a run's progress, time caption and track levels on to Qt widgets. Each widget pointer is
 * checked before use, so a call after its widget is gone does nothing, and the progress getters
 * then return 0. Progress is narrowed to int on its way into the bar, and the meters are reached
 * through meter(), which turns an item number into a widget or null.
 */
#include "shell/EngineObservers.h"

#include "controls/ZBarMeter.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <limits>

namespace {

// A progress bar counts in int; longer runs are shown to scale.
int toBarUnits(int64_t value)
{
    // 3,000,000,000 becomes 2,147,483,647 and -5 becomes 0; a plain cast would turn the first into
    // a negative number.
    return static_cast<int>(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

ProgressBarObserver::ProgressBarObserver(QProgressBar *bar)
    : m_bar(bar)
{
}

int64_t ProgressBarObserver::max() const
{
    return m_bar ? m_bar->maximum() : 0;
}

void ProgressBarObserver::setMax(int64_t max)
{
    if (m_bar) {
        m_bar->setMaximum(toBarUnits(max));
    }
}

int64_t ProgressBarObserver::value() const
{
    return m_bar ? m_bar->value() : 0;
}

void ProgressBarObserver::setValue(int64_t value)
{
    if (m_bar) {
        // QProgressBar ignores a value outside its range, so one past the maximum is cut to it and
        // the bar ends full instead of standing still.
        m_bar->setValue(std::min(toBarUnits(value), m_bar->maximum()));
    }
}

LabelTimeObserver::LabelTimeObserver(QLabel *label)
    : m_label(label)
{
}

void LabelTimeObserver::setCaption(const std::string &caption)
{
    if (m_label) {
        m_label->setText(QString::fromStdString(caption));
    }
}

MeterColumnObserver::MeterColumnObserver(std::vector<ZBarMeter *> meters)
    : m_meters(meters.begin(), meters.end())
{
}

int MeterColumnObserver::count() const
{
    return static_cast<int>(m_meters.size());
}

ZBarMeter *MeterColumnObserver::meter(int item) const
{
    // Item 1 is index 0; items 0 and count() + 1 give null, and so does a meter already deleted.
    return item < 1 || item > count() ? nullptr : m_meters[static_cast<size_t>(item - 1)].data();
}

void MeterColumnObserver::setValue(int item, int value)
{
    if (ZBarMeter *shown = meter(item)) {
        shown->setValue(value);
    }
}

void MeterColumnObserver::clear(int item)
{
    if (ZBarMeter *shown = meter(item)) {
        shown->clear();
    }
}

void MeterColumnObserver::showClip(int item)
{
    if (ZBarMeter *shown = meter(item)) {
        shown->setClipped(true);
    }
}
