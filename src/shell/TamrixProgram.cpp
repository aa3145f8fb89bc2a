/*
 * Runs the program's start and owns the objects that live through it. Main takes the steps in a
 * fixed order: splash, folders and settings, devices, the device check, then the main window. The
 * steps share m_state: the check takes the device ids from it and writes its findings back, and
 * the report turns those into messages and the FullDuplex flag. Parts the caller left null are
 * replaced by the program's own, the windows in the constructor and the file browser in Main.
 */
#include "shell/TamrixProgram.h"

#include "dialogs/OvProduct.h"
#include "dialogs/fCheckSoundCardDisp.h"
#include "dialogs/fStartup.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/SettingsValidation.h"
#include "shell/DialogFileBrowser.h"
#include "shell/EngineObservers.h"
#include "shell/Prompter.h"
#include "shell/SecondaryWindows.h"
#include "shell/WindowCommands.h"
#include "shell/fMain.h"
#include "util/ApplicationTitle.h"

#include <QApplication>
#include <QPointer>

// Members are initialised in the order the class declares them, so m_waveService already holds the
// service, and m_state exists, when m_host is given them. Moving m_host above either in the class
// would break that.
TamrixProgram::TamrixProgram(QApplication &app, Parts parts)
    : m_app(app)
    , m_waveService(std::move(parts.waveService))
    , m_prompter(parts.prompter)
    , m_fileBrowser(parts.fileBrowser)
    , m_windows(parts.windows)
    , m_recordingToOpen(std::move(parts.recordingToOpen))
    , m_host(m_state, m_prompter, m_waveService.get())
{
    if (m_windows == nullptr) {
        m_ownWindows
            = std::make_unique<SecondaryWindows>(m_state, m_settings, m_host, m_waveService.get());
        m_windows = m_ownWindows.get();
    }
}

// Defaulted here because the header only forward-declares the types held by unique_ptr, and
// deleting them needs their full definitions.
TamrixProgram::~TamrixProgram() = default;

QString TamrixProgram::noDeviceMessage()
{
    return QStringLiteral("Tamrix is unable to detect any available wave devices (e.g. sound "
                          "card). Loading will not continue.\n\nTo try Tamrix without sound "
                          "hardware, start it with TAMRIX_AUDIO=virtual.");
}

QString TamrixProgram::neitherWorksMessage()
{
    return QStringLiteral(" Tamrix is unable to configure the soundcard for input or output. ");
}

QString TamrixProgram::inputFailureMessage()
{
    return QLatin1String(ApplicationTitle)
        + QStringLiteral(" is unable to configure the sound card for input. ");
}

QString TamrixProgram::outputFailureMessage()
{
    return QLatin1String(ApplicationTitle)
        + QStringLiteral(" is unable to configure the sound card for output. ");
}

QString TamrixProgram::noFullDuplexMessage()
{
    return QStringLiteral(
        "Tamrix is unable to obtain full-duplex (simultaneous record/replay) with the current "
        "installed sound hardware / configuration. Tamrix will continue, but will support only "
        "separate record and replay (preventing the adding of new tracks to an existing "
        "recording). If you do have a full-duplex sound card, or more than one card both of "
        "which are able to operate simultaneously, then you have a configuration problem - "
        "use the SOUND CARD button to alter the mapping.");
}

bool TamrixProgram::Main()
{
    m_product = std::make_unique<OvProduct>();
    m_product->ShowStartupApp(m_app);
    m_prompter.setSplash(m_product->startupWindow());

    m_directories = prepareProgramDirectories();
    m_state.RecordingsDirectory = m_directories.recordings;
    // The file browser starts among the recordings, not among the program's own files.
    InitialiseSettings(m_settings, m_directories.recordings);
    // This waits until Main, unlike the secondary windows, because the dialog needs the recordings
    // directory, which is known only after prepareProgramDirectories.
    if (m_fileBrowser == nullptr) {
        m_ownFileBrowser
            = std::make_unique<DialogFileBrowser>(m_host, m_settings, m_directories.recordings);
        m_fileBrowser = m_ownFileBrowser.get();
    }
    if (m_waveService) {
        for (const QString &note : EnumerateWaveDevices(*m_waveService, m_settings, m_state)) {
            m_prompter.message(nullptr, note, MessageButtons::Ok);
        }
    }
    // The start ends only when both counts are zero: with 0 inputs and 1 output it goes on to the
    // device check.
    if (m_state.WaveInDeviceCount == 0 && m_state.WaveOutDeviceCount == 0) {
        m_prompter.message(nullptr, noDeviceMessage(), MessageButtons::Ok);
        m_product.reset();
        return false;
    }
    checkSoundCard();
    reportDeviceCheck();

    // By now m_fileBrowser and m_windows both point to something, the caller's object or our own,
    // so they can be passed as references.
    const ShellServices services {m_settings, m_state,        m_waveService.get(), m_host,
                                  m_prompter, *m_fileBrowser, *m_windows};
    m_mainWindow = std::make_unique<fMain>(services);
    m_host.setMessageParent(m_mainWindow.get());
    m_host.setOnRemark(
        [window = m_mainWindow.get()](const QString &text) { window->ShowRemark(text); });
    // Queued, so quit runs from the event loop after the window has finished its own handler. A
    // direct quit before the loop has started would have no effect.
    QObject::connect(m_mainWindow.get(), &fMain::unloaded, &m_app, &QApplication::quit,
                     Qt::QueuedConnection);
    m_mainWindow->Form_Load();
    m_mainWindow->show();
    m_product->ClearStartup();
    m_product.reset();
    if (!m_recordingToOpen.isEmpty()) {
        m_mainWindow->openCommandLineRecording(m_recordingToOpen);
    }
    return true;
}

// The check runs on a throwaway engine object while a small window shows its progress; the
// check itself closes that window when it ends.
void TamrixProgram::checkSoundCard()
{
    OvWaveMultitrack engine(m_host, m_waveService.get());
    engine.setWaveInDeviceId(m_state.WaveInDeviceId);
    engine.setWaveOutDeviceId(m_state.WaveOutDeviceId);

    // The window deletes itself when closed, by the check or by the user, so it is held by a
    // QPointer that turns null when that happens.
    QPointer<fCheckSoundCardDisp> window = new fCheckSoundCardDisp;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The application's event loop is not running yet, so the window gets its chance to appear
    // here, before the check starts.
    QCoreApplication::processEvents();

    ProgressBarObserver progress(window->ProgressBar1());
    m_state.InputOK = m_state.OutputOK = m_state.FullDuplexOK = false;
    engine.CheckFullDuplex(0, &progress, [&window] {
        if (window) {
            window->close();
        }
    });
    m_state.InputOK = engine.InputOK();
    m_state.OutputOK = engine.OutputOK();
    m_state.FullDuplexOK = engine.FullDuplexOK();
    // Closing only schedules the deletion, so the window may still exist here and is deleted at
    // once. If it has already gone, the pointer is null and delete does nothing.
    delete window;
    QCoreApplication::processEvents();
}

// At most one of the three configuration messages is shown, and the full-duplex one is decided
// separately. With input failed, output working and no full duplex, the user gets two messages:
// the input failure, then the full-duplex notice.
void TamrixProgram::reportDeviceCheck()
{
    if (!m_state.InputOK && !m_state.OutputOK) {
        m_prompter.message(nullptr, neitherWorksMessage(), MessageButtons::Ok);
    } else if (!m_state.InputOK) {
        m_prompter.message(nullptr, inputFailureMessage(), MessageButtons::Ok);
    } else if (!m_state.OutputOK) {
        m_prompter.message(nullptr, outputFailureMessage(), MessageButtons::Ok);
    }
    m_state.FullDuplex = m_state.FullDuplexOK;
    if (!m_state.FullDuplexOK) {
        m_prompter.message(nullptr, noFullDuplexMessage(), MessageButtons::Ok);
    }
}
