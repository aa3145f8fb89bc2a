#pragma once

#include "engine/ClickSettings.h"
#include "engine/format/RecordingTempo.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class SettingsStore;

// The tempo of the open recording and the metronome: whether the recording has a tempo, its
// beats a minute and beats a bar, the click's switch and level, the count-in before a take, and
// the pre-roll before a punch (seconds without a tempo, bars with one). The metronome's values
// are the program's settings and are saved the moment they change; the tempo is the
// recording's, kept beside it by the main window, which hears of each change (tempoChanged).
// "Close" only closes the dialog.
//
// Every control carries its name as object name ("cTempoSet", "tTempo", ...).
class fTempo : public QDialog
{
    Q_OBJECT

public:
    // `settings` must outlive the dialog.
    fTempo(SettingsStore &settings, const std::optional<Tempo> &tempo, QWidget *parent = nullptr);

    // The tempo as the dialog shows it; nothing when the recording is to have none.
    std::optional<Tempo> tempo() const;
    ClickSettings click() const;

signals:
    void tempoChanged(const std::optional<Tempo> &tempo);
    void clickChanged(const ClickSettings &click);

private:
    void buildControls();
    void showValues(const std::optional<Tempo> &tempo);
    void tempoEdited();
    void clickEdited();

    SettingsStore &m_settings;
    bool m_loading = true;
    QCheckBox *m_tempoSet = nullptr;
    QDoubleSpinBox *m_tempo = nullptr;
    QSpinBox *m_beats = nullptr;
    QCheckBox *m_click = nullptr;
    QSpinBox *m_level = nullptr;
    QComboBox *m_countIn = nullptr;
    QDoubleSpinBox *m_preRollSeconds = nullptr;
    QSpinBox *m_preRollBars = nullptr;
    QPushButton *m_close = nullptr;
};
