/*
 * Shows the tempo of a recording and the metronome's settings in one form and reports changes as
 * the user makes them. Tempo edits only send a signal, while click edits are written to the
 * settings store first and then signalled. The values live in the controls alone, and tempo() and
 * click() read them back from there. The controls are connected before their first values go in,
 * so a loading flag, true until the constructor has shown them, holds back the saving and the
 * signals.
 */
#include "dialogs/fTempo.h"

#include "settings/ClickStore.h"
#include "util/OvGen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

template<typename Box> Box *named(Box *box, const char *name)
{
    box->setObjectName(QLatin1String(name));
    return box;
}

// Values take effect when the user is done with the box (Enter, or leaving it), not at every
// figure typed on the way.
template<typename Box> void settleOnDone(Box *box)
{
    // Only spin boxes have this switch. With it off, typing 120 reports one change when the entry
    // is finished; arrow clicks still report at once.
    box->setKeyboardTracking(false);
}

} // namespace

fTempo::fTempo(SettingsStore &settings, const std::optional<Tempo> &tempo, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("fTempo"));
    setWindowTitle(QStringLiteral("Tamrix - Tempo and Click"));
    buildControls();
    showValues(tempo);
    // Until here showValues could set off the edit handlers; from now on they save and signal.
    m_loading = false;
    OvGen::CentreForm(this);
}

void fTempo::buildControls()
{
    m_tempoSet = named(new QCheckBox(QStringLiteral("This recording has a tempo"), this),
                       "cTempoSet");
    m_tempo = named(new QDoubleSpinBox(this), "tTempo");
    // The limits are kept in hundredths, so one of 12050 would read 120.50 in the box.
    m_tempo->setRange(Tempo::MinHundredths / 100.0, Tempo::MaxHundredths / 100.0);
    m_tempo->setDecimals(2);
    m_beats = named(new QSpinBox(this), "tBeats");
    m_beats->setRange(Tempo::MinBeats, Tempo::MaxBeats);
    m_click = named(new QCheckBox(QStringLiteral("Click (metronome) on"), this), "cClick");
    m_level = named(new QSpinBox(this), "tClickLevel");
    m_level->setRange(0, ClickSettings::MaxLevel);
    m_level->setSuffix(QStringLiteral(" %"));
    m_countIn = named(new QComboBox(this), "cCountIn");
    // The position is the number of bars: showValues and click() use it as countInBars, so the
    // order must stay.
    m_countIn->addItems({QStringLiteral("None"), QStringLiteral("1 bar"), QStringLiteral("2 bars")});
    m_preRollSeconds = named(new QDoubleSpinBox(this), "tPreRollSeconds");
    m_preRollSeconds->setRange(0, ClickSettings::MaxPreRollSeconds);
    m_preRollSeconds->setDecimals(1);
    m_preRollSeconds->setSingleStep(0.5);
    m_preRollSeconds->setSuffix(QStringLiteral(" s"));
    m_preRollBars = named(new QSpinBox(this), "tPreRollBars");
    m_preRollBars->setRange(0, ClickSettings::MaxPreRollBars);
    m_preRollBars->setSuffix(QStringLiteral(" bars"));
    m_close = named(new QPushButton(QStringLiteral("Close"), this), "cClose");
    m_close->setDefault(true);
    settleOnDone(m_tempo);
    settleOnDone(m_beats);
    settleOnDone(m_level);
    settleOnDone(m_preRollSeconds);
    settleOnDone(m_preRollBars);

    auto *form = new QFormLayout;
    form->addRow(m_tempoSet);
    form->addRow(QStringLiteral("&Beats a minute:"), m_tempo);
    form->addRow(QStringLiteral("Beats a b&ar:"), m_beats);
    form->addRow(m_click);
    form->addRow(QStringLiteral("Click &level:"), m_level);
    form->addRow(QStringLiteral("&Count-in before a take:"), m_countIn);
    form->addRow(QStringLiteral("&Pre-roll (no tempo):"), m_preRollSeconds);
    form->addRow(QStringLiteral("Pre-roll (with a &tempo):"), m_preRollBars);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_close, 0, Qt::AlignRight);

    connect(m_tempoSet, &QCheckBox::toggled, this, &fTempo::tempoEdited);
    connect(m_tempo, &QDoubleSpinBox::valueChanged, this, &fTempo::tempoEdited);
    connect(m_beats, &QSpinBox::valueChanged, this, &fTempo::tempoEdited);
    connect(m_click, &QCheckBox::toggled, this, &fTempo::clickEdited);
    connect(m_level, &QSpinBox::valueChanged, this, &fTempo::clickEdited);
    connect(m_countIn, &QComboBox::currentIndexChanged, this, &fTempo::clickEdited);
    connect(m_preRollSeconds, &QDoubleSpinBox::valueChanged, this, &fTempo::clickEdited);
    connect(m_preRollBars, &QSpinBox::valueChanged, this, &fTempo::clickEdited);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

void fTempo::showValues(const std::optional<Tempo> &tempo)
{
    // Without a tempo the disabled boxes show the default one, which is what ticking the box then
    // gives.
    const Tempo shown = tempo.value_or(Tempo {});
    m_tempoSet->setChecked(tempo.has_value());
    m_tempo->setValue(shown.beatsPerMinute());
    m_beats->setValue(shown.beatsPerBar);
    // Set here as well as in tempoEdited, because unticking a box that is already unticked sends
    // no signal and the two boxes would stay enabled.
    m_tempo->setEnabled(tempo.has_value());
    m_beats->setEnabled(tempo.has_value());
    const ClickSettings click = readClickSettings(m_settings);
    m_click->setChecked(click.on);
    m_level->setValue(click.level);
    m_countIn->setCurrentIndex(click.countInBars);
    m_preRollSeconds->setValue(click.preRollSeconds);
    m_preRollBars->setValue(click.preRollBars);
}

std::optional<Tempo> fTempo::tempo() const
{
    if (!m_tempoSet->isChecked()) {
        return std::nullopt;
    }
    // Rounded, not cut: 120.5 gives 12050, but a product can come out just below the whole number,
    // and a plain cast would then lose a hundredth.
    return Tempo {static_cast<int32_t>(std::lround(m_tempo->value() * 100)), m_beats->value()};
}

ClickSettings fTempo::click() const
{
    ClickSettings click;
    click.on = m_click->isChecked();
    click.level = m_level->value();
    click.countInBars = m_countIn->currentIndex();
    click.preRollSeconds = m_preRollSeconds->value();
    click.preRollBars = m_preRollBars->value();
    return click;
}

void fTempo::tempoEdited()
{
    // Done during loading too. Unticking keeps the figures in the boxes, so ticking again brings
    // the same tempo back.
    m_tempo->setEnabled(m_tempoSet->isChecked());
    m_beats->setEnabled(m_tempoSet->isChecked());
    if (!m_loading) {
        emit tempoChanged(tempo());
    }
}

void fTempo::clickEdited()
{
    if (m_loading) {
        return;
    }
    // All five values are saved whichever one changed, and before the signal, so a listener that
    // reads the store finds the new ones.
    saveClickSettings(m_settings, click());
    emit clickChanged(click());
}
