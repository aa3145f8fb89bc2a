/*
 * A QSlider that adds a spoken form of its value and a focus ring; the reading chosen at
 * construction decides which text the raw value becomes.
 */
#include "controls/SpokenSlider.h"

#include "controls/ControlAccessibility.h"
#include "controls/FocusRing.h"
#include "controls/ValueTexts.h"

#include <QPainter>

SpokenSlider::SpokenSlider(Reading reading, Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
    , m_reading(reading)
{
    ControlAccessibility::install();
}

QString SpokenSlider::valueText() const
{
    return m_reading == Reading::Fader ? ValueTexts::faderText(value())
                                       : ValueTexts::panText(value());
}

void SpokenSlider::paintEvent(QPaintEvent *event)
{
    // The slider is painted first, so that the ring lies on top of it.
    QSlider::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        FocusRing::paint(painter, rect());
    }
}
