// The main window's life: construction, the load handler, closing, the timers, the status line
// and the settings check.

#include "shell/fMain.h"

#include "controls/Announcer.h"
#include "controls/ZTwoWaySwitch.h"
#include "dialogs/fDelay.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/AppState.h"
#include "settings/AuthorSetting.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsValidation.h"
#include "shell/ArmedInput.h"
#include "shell/ControlDescriptions.h"
#include "shell/EngineObservers.h"
#include "shell/PictureBox.h"
#include "shell/Prompter.h"
#include "shell/RemainingTimeReadout.h"
#include "shell/ShellAccessibility.h"
#include "shell/ShellLook.h"
#include "shell/ShellSettingKeys.h"
#include "shell/StatusLineText.h"
#include "shell/TrackStrip.h"
#include "shell/TransportKeys.h"
#include "shell/WindowCommands.h"
#include "util/ApplicationTitle.h"
#include "util/OvGen.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#ifndef TAMRIX_VERSION_TEXT
#define TAMRIX_VERSION_TEXT "0.0.0"
#endif

namespace {

constexpr QSize windowSize(640, 480);

QString versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(TAMRIX_VERSION_TEXT) : version;
}

} // namespace

fMain::fMain(const ShellServices &services, QWidget *parent)
    : QWidget(parent)
    , m_settings(services.settings)
    , m_state(services.state)
    , m_waveService(services.waveService)
    , m_host(services.host)
    , m_prompter(services.prompter)
    , m_fileBrowser(services.fileBrowser)
    , m_windows(services.windows)
{
    setObjectName(QStringLiteral("fMain"));
    ShellAccessibility::install();
    resize(windowSize);
    setMinimumSize(windowSize);
    setWindowIcon(QIcon(QStringLiteral(":/pictures/app-icon.svg")));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ShellLook::window);
    setPalette(palette);

    buildControls();
    m_timeObserver = std::make_unique<LabelTimeObserver>(m_timePosition);
    new TransportKeys(this,
                      {m_rec, m_play, m_stop, m_position, m_tools, [this] { readInputLevels(); },
                       [this] { readPosition(); }});
    // Between the positioning rows and the switches of the status panel.
    m_remainingTime = new RemainingTimeReadout(m_positionPanel, QRect(2, 67, 204, 16));
    m_announcer = new Announcer(this);
    connect(m_remainingTime, &RemainingTimeReadout::warning, m_announcer, &Announcer::announce);
    m_armedInput = std::make_unique<ArmedInput>();
    connect(m_rec, &ZTwoWaySwitch::valueChanged, this, &fMain::followRecordSelect);
}

fMain::~fMain()
{
    // A countdown window is a top-level window of its own; it must not outlive the loop that
    // owns it.
    delete m_delayWindow;
}

void fMain::Form_Load()
{
    setWindowTitle(QLatin1String(ApplicationTitle)
                   + QStringLiteral(" - MultiTrack Digital Sound Recorder Version ")
                   + versionText());
    OvGen::CentreForm(this);
    CheckSettings();
    m_strip->BuildTrackStrip(StripTracks);
    describeControls(this);
    buildScaler();
    restoreWindowSize();
    m_clock->start();
    // The switches are the window's, not the recording's: a first start without a recording
    // shows and acts on what the store holds as well.
    loadSwitchesFromSettings();

    const QString path
        = m_settings
              .get(SettingKeys::CurrentWavefile, QLatin1String(ReaderDefaults::CurrentWavefile))
              .trimmed();
    if (path.isEmpty() || !openRecording(path)) {
        ShowNoFileOpen();
        return;
    }
    ShowFileOpen();
}

// The last recording: reopened when its header is good, made anew (empty, at the engine's
// defaults) when the file has gone.
bool fMain::openRecording(const QString &path)
{
    if (QFileInfo::exists(path)) {
        return openExistingRecording(path);
    }
    if (!lockRecording(path)) {
        return false;
    }
    // Finishing an erase that was cut off gives the recording back.
    if (QFileInfo::exists(path)) {
        return openExistingRecording(path);
    }
    m_recording = newRecording(path);
    m_recording->setAuthor(storedAuthor(m_settings).toStdString());
    if (m_recording->CreateFile() && claimNewRecording(path)) {
        return true;
    }
    m_prompter.message(this, cannotCreateRecordingMessage(path), MessageButtons::Ok);
    return false;
}

void fMain::loadSwitchesFromSettings()
{
    m_suppressEvents = true;
    m_delayedRecording->setValue(
        m_settings.readBool(SettingKeys::DelayedRecording, ReaderDefaults::DelayedRecording));
    m_safeRecord->setValue(
        m_settings.readBool(SettingKeys::SafeRecord, ReaderDefaults::SafeRecord));
    m_playbackMeters->setValue(
        m_settings.readBool(SettingKeys::PlaybackMeters, ReaderDefaults::PlaybackMeters));
    m_fastMeters->setValue(
        m_settings.readBool(ShellSettingKeys::FastMeters, ShellSettingKeys::FastMetersDefault));
    m_suppressEvents = false;
}

bool fMain::CheckSettings()
{
    if (ValidateSettings(m_settings)) {
        return true;
    }
    m_prompter.message(this, QLatin1String(InvalidSettingMessage), MessageButtons::Ok);
    return false;
}

bool fMain::runInProgress() const
{
    return m_recording && !m_recording->Stopped();
}

// Empty when the window may close: no run is under way, or STOP has already been pressed and the
// run is only winding down.
QString fMain::closeRefusal() const
{
    if (!runInProgress()) {
        return {};
    }
    const OvWaveMultitrack &engine = *m_recording;
    if (engine.Recording() && engine.Playing()) {
        return QStringLiteral(
            "Tamrix is still recording/playing. Press STOP before closing Tamrix.");
    }
    if (engine.Playing()) {
        return QStringLiteral("Tamrix is still playing. Press STOP before closing Tamrix.");
    }
    if (engine.Recording()) {
        return QStringLiteral("Tamrix is still recording. Press STOP before closing Tamrix.");
    }
    if (engine.Rendering()) {
        return QStringLiteral("Tamrix is still processing. Press STOP before closing Tamrix.");
    }
    return {};
}

// The refusal is told on the status line with a beep, not in a box: a modal box would run inside
// the engine's yield and keep the run from collecting its buffers for as long as it is open.
void fMain::closeEvent(QCloseEvent *event)
{
    const QString refusal = closeRefusal();
    if (!refusal.isEmpty()) {
        m_prompter.beep();
        ShowMessage(refusal);
        event->ignore();
        return;
    }
    event->accept();
    storeWindowSize();
    m_closed = true;
    m_clock->stop();
    m_timer->stop();
    if (m_delayWindow) {
        m_delayWindow->hide();
    }
    m_windows.closeLastWaveform();
    emit unloaded();
}

void fMain::Clock_Timer()
{
    ++m_state.ClockTicks;
}

void fMain::ShowMessage(const QString &text)
{
    ShowMessage(text, QString(), QString());
}

// The text is painted at once, since a long operation often follows. Where something had to be
// elided, the tool tip holds the whole message.
void fMain::ShowMessage(const QString &before, const QString &fileName, const QString &after)
{
    m_messageBefore = before;
    m_messageFileName = fileName;
    m_messageAfter = after;
    fitMessage();
    m_message->repaint();
    m_announcer->announce(before + fileName + after);
}

void fMain::fitMessage()
{
    QFont font = ShellLook::statusFont();
    font.setPointSizeF(font.pointSizeF() * scale());
    const StatusLineText shown = fitStatusLine(m_messageBefore, m_messageFileName, m_messageAfter,
                                               font, m_message->contentsRect().size());
    m_message->setFont(shown.font);
    m_message->setText(shown.text);
    m_message->setToolTip(shown.shortened ? m_messageBefore + m_messageFileName + m_messageAfter
                                          : QString());
}

void fMain::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintDecorations(painter);
}

bool fMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        const auto help = m_helpTexts.constFind(watched);
        if (help != m_helpTexts.constEnd()) {
            ShowInstantHelp((*help)());
        }
    }
    return QWidget::eventFilter(watched, event);
}
