// Bounce: tracks mixed into one or two tracks of the recording, from the Mix tool's menu (Ctrl+B)
// or a track column's menu, chosen in the bounce dialog and run like a mixdown, with its progress
// and STOP.

#include "shell/fMain.h"

#include "dialogs/fBounce.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/BounceRun.h"
#include "settings/RunPreparation.h"
#include "settings/UndoSettings.h"
#include "shell/Prompter.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// The tracks set to play, but for the target: what a bounce is most likely to mix.
uint8_t playingTracks(const OvWaveMultitrack &recording, int target)
{
    uint8_t tracks = 0;
    for (int t = 1; t <= recording.NoOfTracks(); ++t) {
        if (recording.TrackPlaybackSetting(t) != 0 && t != target) {
            tracks |= uint8_t(1U << (t - 1));
        }
    }
    return tracks;
}

int firstSilentTrack(const OvWaveMultitrack &recording)
{
    for (int t = 1; t <= recording.NoOfTracks(); ++t) {
        if (recording.TrackPlaybackSetting(t) == 0) {
            return t;
        }
    }
    return recording.NoOfTracks();
}

} // namespace

// The Mix tool keeps its click for the mixdown; its menu offers the mixdown and the bounce.
void fMain::buildBounceTool(QAction *mix)
{
    auto *button = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(mix));
    if (button == nullptr) {
        return;
    }
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("MixMenu"));
    menu->addAction(QStringLiteral("Mix down to a file…"), mix, &QAction::trigger);
    QAction *bounce = menu->addAction(QStringLiteral("Bounce tracks into tracks…"));
    bounce->setObjectName(QStringLiteral("Bounce"));
    bounce->setToolTip(QStringLiteral("Mixes tracks into one or two tracks of the recording"));
    m_tools.insert(QStringLiteral("Bounce"), bounce);
    connect(bounce, &QAction::triggered, this,
            [this] { MainToolbar_ButtonClick(QStringLiteral("Bounce")); });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
}

void fMain::BounceCommand(int target)
{
    if (!m_recording || !soundFilesAllowed()) {
        return;
    }
    OvWaveMultitrack &recording = *m_recording;
    if (recording.ProtectTab()) {
        m_prompter.message(this, QString::fromStdString(protectedBounceText(recording)),
                           MessageButtons::Ok);
        return;
    }
    const int into = target != 0 ? target : firstSilentTrack(recording);
    fBounce dialog(recording.NoOfTracks(), playingTracks(recording, into), into, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const TrackBounce bounce = dialog.choice();
    TransportBusyForPlayback();
    DisableControlsForPlayback();
    resetRunReadouts();
    m_progress->show();
    ShowMessage(QStringLiteral("Bouncing ")
                + QString::fromStdString(trackListText(bounce.sources) + " into "
                                         + trackListText(bounce.targets()))
                + QStringLiteral(" .."));
    prepareRun(recording, RunKind::Mixdown, m_settings, m_state, runObservers(true));
    recording.setUndoBudget(undoBudgetBytes(m_settings));
    const bool bounced = BounceTracks(recording, bounce);
    recording.oProgress = nullptr;
    ShowMessage(!bounced                      ? QStringLiteral("Bounce Failed")
                    : recording.Interrupted() ? QStringLiteral("Bounce Stopped")
                                              : QStringLiteral("Bounce Completed"));
    TransportIdleAfterPlayback();
    EnableControlsAfterRecording();
    m_progress->hide();
}
