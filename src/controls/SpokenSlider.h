#pragma once

#include <QSlider>

// A slider whose value a screen reader speaks the way a person reads it off the control: a fader
// in decibels (0 full level to 256 silent), a pan by its side (-32 full left to +32 full right).
// It shows a clear focus ring, as the dark panel needs.
class SpokenSlider : public QSlider
{
    Q_OBJECT

public:
    enum class Reading { Fader, Pan };

    SpokenSlider(Reading reading, Qt::Orientation orientation, QWidget *parent = nullptr);

    Reading reading() const { return m_reading; }
    // The value as it is read aloud ("−6 dB", "silent", "left 10", "centre").
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Reading m_reading;
};
