#pragma once

#include "engine/EngineHost.h"

#include <QPointer>
#include <vector>

class QLabel;
class QProgressBar;
class ZBarMeter;

// Adapters from the engine's observers to the widgets that show a run. Each holds a guarded
// pointer, so an observer that outlives its widget simply stops showing anything.

class ProgressBarObserver final : public ProgressObserver
{
public:
    explicit ProgressBarObserver(QProgressBar *bar);
    int64_t max() const override;
    void setMax(int64_t max) override;
    int64_t value() const override;
    void setValue(int64_t value) override;

private:
    QPointer<QProgressBar> m_bar;
};

class LabelTimeObserver final : public TimeLabelObserver
{
public:
    explicit LabelTimeObserver(QLabel *label);
    void setCaption(const std::string &caption) override;

private:
    QPointer<QLabel> m_label;
};

// The column of track meters handed to a run: item i is meters[i - 1].
class MeterColumnObserver final : public ChannelMeterObserver
{
public:
    explicit MeterColumnObserver(std::vector<ZBarMeter *> meters);
    int count() const override;
    void setValue(int item, int value) override;
    void showClip(int item) override;
    void clear(int item) override;

private:
    ZBarMeter *meter(int item) const;

    std::vector<QPointer<ZBarMeter>> m_meters;
};
