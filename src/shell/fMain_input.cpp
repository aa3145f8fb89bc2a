// While REC is armed: the record tracks' meters show the input level before PLAY starts the take,
// and the status panel how long the disk lasts.

#include "shell/fMain.h"

#include "controls/Announcer.h"
#include "controls/ZBarMeter.h"
#include "controls/ZTwoWaySwitch.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/IdleMonitor.h"
#include "settings/AppState.h"
#include "shell/ArmedInput.h"
#include "shell/RemainingTimeReadout.h"
#include "shell/SpokenReadings.h"
#include "shell/TrackColumn.h"
#include "shell/TrackStrip.h"

void fMain::releaseInput()
{
    m_armedInput->release();
    m_remainingTime->follow(nullptr, false, false);
}

// Called whenever REC, a record selector or a monitor changes and after anything that let the
// device go (a run, a dialog, a recording replaced): the input is open exactly while nothing runs,
// a recording is open that may be recorded, and REC is on or a record track's monitor is on.
void fMain::followRecordSelect()
{
    // Through the take too: REC stays on, grayed, while it runs.
    const bool armed = m_recording && m_rec->value() == ZTwoWaySwitch::On && m_recordAllowed;
    const bool wanted = m_recording && m_recordAllowed && !runInProgress() && m_state.InputOK
        && (armed || IdleMonitor::wanted(*m_recording, false));
    if (wanted) {
        m_recording->setFastMeters(m_fastMeters->value() == ZTwoWaySwitch::On);
        // A monitor plays through the output the take would.
        m_recording->setWaveOutDeviceId(m_state.WaveOutDeviceId);
    }
    m_armedInput->follow(m_recording.get(), wanted, armed, m_state.WaveInDeviceId,
                         m_strip->meters(noOfTracks()));
    m_remainingTime->follow(m_recording.get(), armed,
                            armed && (m_recording->NewFile() || !m_state.FullDuplex));
}

// The meters of the record tracks show their input while REC is down, armed or recording.
void fMain::readInputLevels()
{
    std::vector<SpokenReadings::TrackLevel> levels;
    for (int track = 1; track <= noOfTracks(); ++track) {
        const TrackColumn *column = m_strip->column(track);
        if (column->recordSelector() == ZTwoWaySwitch::On) {
            const ZBarMeter *meter = column->meter();
            levels.push_back({track, std::max(meter->value(), meter->heldValue()), meter->max(),
                              meter->isClipped()});
        }
    }
    const bool armed = m_recording && m_rec->value() == ZTwoWaySwitch::On;
    speak(SpokenReadings::inputLevels(armed, levels));
}

void fMain::speak(const QString &text)
{
    m_announcer->announce(QString());
    m_announcer->announce(text);
}
