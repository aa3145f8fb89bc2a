// The Tempo command: the open recording's tempo, kept in the file beside it, and the metronome's
// settings, which the next run takes.

#include "shell/fMain.h"

#include "dialogs/fTempo.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/format/RecordingTempo.h"
#include "shell/Prompter.h"

void fMain::TempoCommand()
{
    if (!m_recording) {
        return;
    }
    fTempo dialog(m_settings, m_recording->RecordingTempo(), this);
    // A tempo that could not be kept is said once and the recording keeps the tempo it had.
    connect(&dialog, &fTempo::tempoChanged, this, [this](const std::optional<Tempo> &tempo) {
        std::string error;
        if (!writeTempo(m_recording->RecordingFileName(), tempo, error)) {
            m_prompter.message(this,
                               QStringLiteral("The tempo was not kept: ")
                                   + QString::fromStdString(error) + QLatin1Char('.'),
                               MessageButtons::Ok);
            return;
        }
        m_recording->setRecordingTempo(tempo);
    });
    connect(&dialog, &fTempo::clickChanged, this,
            [this](const ClickSettings &click) { m_recording->setClick(click); });
    dialog.exec();
}
