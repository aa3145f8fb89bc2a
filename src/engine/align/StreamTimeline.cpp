#include "engine/align/StreamTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double AgreementSeconds = 0.001;

// How far back a trusted period's line reaches, and how many stamps it takes at most.
constexpr double FitSeconds = 10.0;
constexpr size_t FitStamps = 512;

// How far before the first trusted period the first run's line is taken back.
constexpr double PlacedSeconds = 0.5;

// A period that keeps at most this much history behind the time asked about.
constexpr double KeptSeconds = FitSeconds;

} // namespace

StreamTimeline::StreamTimeline(uint32_t rate)
    : rate_(rate)
{
}

bool StreamTimeline::agree(const ClockStamp &a, const ClockStamp &b) const
{
    const double expected = (static_cast<double>(b.frame) - static_cast<double>(a.frame)) / rate_;
    return std::abs((b.time - a.time) - expected) <= AgreementSeconds;
}

void StreamTimeline::add(const std::vector<ClockStamp> &stamps)
{
    for (const ClockStamp &stamp : stamps) {
        Entry entry;
        entry.stamp = stamp;
        const double period = stamp.frames / rate_;
        entry.sound = stamp.time != 0 && stamp.now != 0
            && std::abs(stamp.time - stamp.now) <= stamp.latency + period + AgreementSeconds;
        entries_.push_back(entry);
        judge(entries_.size() - 1);
    }
}

// The newest entry and the one before it trust each other when both are sound and agree.
void StreamTimeline::judge(size_t last)
{
    Entry &next = entries_[last];
    if (!next.sound) {
        ++rejected_;
        return;
    }
    if (last == 0)
        return;
    Entry &previous = entries_[last - 1];
    if (!previous.sound || !agree(previous.stamp, next.stamp))
        return;
    if (!previous.trusted) {
        // A new trusted run; one that does not carry on from the last one is a jump.
        if (!lastTrusted_ || !agree(*lastTrusted_, previous.stamp)) {
            jumps_ += lastTrusted_ ? 1 : 0;
            ++run_;
            noteLostTime(previous.stamp);
        }
        previous.trusted = true;
        previous.run = run_;
        fit(last - 1);
    }
    next.trusted = true;
    next.run = previous.run;
    fit(last);
    if (!begins_) {
        begins_ = previous.fitted.time;
        dataBeforeBegins_ = previous.stamp.dataFrame;
        placeFirstPeriods(last - 1);
    }
    lastTrusted_ = next.stamp;
}

// Half a period of time or more with no frames, between the last trusted period and the first of
// a new run.
void StreamTimeline::noteLostTime(const ClockStamp &next)
{
    if (!lastTrusted_) {
        return;
    }
    const ClockStamp &last = *lastTrusted_;
    const double end = last.time + last.frames / rate_;
    const double lost = (next.time - end)
        - (static_cast<double>(next.frame) - static_cast<double>(last.frame + last.frames)) / rate_;
    if (lost >= 0.5 * last.frames / rate_) {
        lost_.push_back({end, lost});
    }
}

bool StreamTimeline::takeLostTime(LostTime &lost)
{
    if (lost_.empty()) {
        return false;
    }
    lost = lost_.front();
    lost_.erase(lost_.begin());
    return true;
}

void StreamTimeline::placeFirstPeriods(size_t firstTrusted)
{
    const ClockStamp &line = entries_[firstTrusted].fitted;
    const double offset = line.time - static_cast<double>(line.frame) / rate_;
    for (size_t i = firstTrusted; i-- > 0;) {
        Entry &e = entries_[i];
        if (static_cast<double>(line.frame - e.stamp.frame) > PlacedSeconds * rate_)
            break;
        e.placed = true;
        e.fitted = e.stamp;
        e.fitted.time = static_cast<double>(e.stamp.frame) / rate_ + offset;
        begins_ = e.fitted.time;
        dataBeforeBegins_ = e.stamp.dataFrame;
    }
}

// The offset from its frame count of the run's stamps up to ten seconds before this one: the mean
// of those within a millisecond of their median, which stamps far off do not move.
void StreamTimeline::fit(size_t index)
{
    const Entry &entry = entries_[index];
    offsets_.clear();
    for (size_t i = index + 1; i-- > 0;) {
        const Entry &e = entries_[i];
        if (!e.trusted)
            continue;
        if (e.run != entry.run || e.stamp.time < entry.stamp.time - FitSeconds
            || offsets_.size() == FitStamps)
            break;
        offsets_.push_back(offsetOf(e));
    }
    placeOnLine(index);
}

// The same from the stamps of the run on both sides of this one, five seconds each way, those
// from `from` to `to` only while there are any; of short periods every so many, so that a side
// counts no more than FitStamps / 2 stamps.
void StreamTimeline::fitAround(size_t index, double from, double to)
{
    const Entry &entry = entries_[index];
    const double reach = FitSeconds / 2;
    const double periods = reach * rate_ / std::max<uint32_t>(entry.stamp.frames, 1);
    const auto stride = static_cast<size_t>(
        std::max(1.0, std::ceil(periods / static_cast<double>(FitStamps / 2))));
    const auto within = [&](const Entry &e) {
        return e.run == entry.run && std::abs(e.stamp.time - entry.stamp.time) <= reach;
    };
    const auto gather = [&](double first, double last) {
        offsets_.clear();
        const auto take = [&](const Entry &e) {
            if (e.trusted && e.stamp.time >= first && e.stamp.time <= last)
                offsets_.push_back(offsetOf(e));
        };
        for (size_t back = 0; back <= index; back += stride) {
            const Entry &e = entries_[index - back];
            if (e.trusted && !within(e))
                break;
            take(e);
        }
        for (size_t i = index + stride; i < entries_.size(); i += stride) {
            if (entries_[i].trusted && !within(entries_[i]))
                break;
            take(entries_[i]);
        }
    };
    gather(from, to);
    if (offsets_.empty())
        gather(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    placeOnLine(index);
}

double StreamTimeline::offsetOf(const Entry &e) const
{
    return e.stamp.time - static_cast<double>(e.stamp.frame) / rate_;
}

// The entry's time from the offsets gathered for it: their mean within a millisecond of their
// median.
void StreamTimeline::placeOnLine(size_t index)
{
    Entry &entry = entries_[index];
    const auto middle = offsets_.begin() + static_cast<std::ptrdiff_t>(offsets_.size() / 2);
    std::nth_element(offsets_.begin(), middle, offsets_.end());
    const double median = *middle;
    double sum = 0;
    size_t near = 0;
    for (const double offset : offsets_) {
        if (std::abs(offset - median) <= AgreementSeconds) {
            sum += offset;
            ++near;
        }
    }
    entry.fitted = entry.stamp;
    entry.fitted.time
        = static_cast<double>(entry.stamp.frame) / rate_ + sum / static_cast<double>(near);
}

void StreamTimeline::refitAround(double from, double to)
{
    std::optional<size_t> first;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].trusted) {
            fitAround(i, from, to);
            first = first.value_or(i);
        }
    }
    if (first) {
        begins_ = entries_[*first].fitted.time;
        dataBeforeBegins_ = entries_[*first].stamp.dataFrame;
        placeFirstPeriods(*first);
    }
}

// Periods hold header frames in the order noted, one after another: the one that holds `frame`
// is the last period with header frames that begins at or before it.
const ClockStamp *StreamTimeline::holding(uint64_t frame) const
{
    auto e = std::upper_bound(entries_.begin(), entries_.end(), frame,
                              [](uint64_t f, const Entry &x) { return f < x.stamp.dataFrame; });
    while (e != entries_.begin()) {
        --e;
        if (e->stamp.dataFrames == 0) {
            continue;
        }
        const bool holds = frame < e->stamp.dataFrame + e->stamp.dataFrames;
        return holds && e->known() ? &e->fitted : nullptr;
    }
    return nullptr;
}

const ClockStamp *StreamTimeline::during(double time) const
{
    const double half = 0.5 / rate_;
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
        if (e->known() && time >= e->fitted.time - half
            && time < e->fitted.time + e->fitted.frames / rate_ - half) {
            return &e->fitted;
        }
    }
    // Trusted periods agree within a millisecond, so a time can fall between two of them: it
    // belongs to the one that begins just after it.
    for (const Entry &e : entries_) {
        if (e.known() && time < e.fitted.time - half
            && time >= e.fitted.time - half - AgreementSeconds) {
            return &e.fitted;
        }
    }
    return nullptr;
}

const ClockStamp *StreamTimeline::nextData(double time) const
{
    for (const Entry &e : entries_) {
        if (e.known() && e.fitted.dataFrames > 0 && e.fitted.time > time) {
            return &e.fitted;
        }
    }
    return nullptr;
}

bool StreamTimeline::pending(uint64_t frame) const
{
    if (entries_.empty()) {
        return false;
    }
    const Entry &last = entries_.back();
    const bool notYetNoted = frame >= last.stamp.dataFrame + last.stamp.dataFrames;
    return notYetNoted || (last.sound && !last.trusted);
}

size_t StreamTimeline::periodsAfter(uint64_t frame) const
{
    size_t after = 0;
    for (auto e = entries_.rbegin(); e != entries_.rend() && e->stamp.dataFrame > frame; ++e) {
        ++after;
    }
    return after;
}

void StreamTimeline::forgetBefore(double time)
{
    const double horizon = time - KeptSeconds;
    size_t gone = 0;
    // The newest two stay whatever their age: the next stamp is judged against them.
    while (gone + 2 < entries_.size() && entries_[gone].stamp.time < horizon) {
        ++gone;
    }
    // In batches: moving every period kept, for each one forgotten, cost more than the rest.
    if (gone < entries_.size() / 4) {
        return;
    }
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(gone));
}
