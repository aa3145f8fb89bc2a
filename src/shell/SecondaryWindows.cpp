#include "shell/SecondaryWindows.h"

#include "dialogs/OvProduct.h"
#include "dialogs/fOptions.h"
#include "dialogs/fSoundCard.h"
#include "dialogs/fStartup.h"
#include "dialogs/fWaveform.h"
#include "engine/OvWaveMultitrack.h"
#include "shell/fMain.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>

#include <memory>

namespace {

// Swallows what the user does to one window (clicks, keys, the close box) while it lives. The
// sound card dialog checks the devices before it is shown, and the check lets the event loop run;
// a click reaching the main window then could start a second check or a playback on the devices
// the first one holds. Messages of the check are windows of their own and still answer.
class InputHold final : public QObject
{
public:
    explicit InputHold(QWidget *window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isUserInput(event->type()) || !watched->isWidgetType()) {
            return false;
        }
        return static_cast<QWidget *>(watched)->window() == m_window;
    }

private:
    static bool isUserInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

    QWidget *m_window;
};

} // namespace

SecondaryWindows::SecondaryWindows(AppState &state, SettingsStore &settings, EngineHost &host,
                                   WaveService *waveService)
    : m_state(state)
    , m_settings(settings)
    , m_host(host)
    , m_waveService(waveService)
{
}

SecondaryWindows::~SecondaryWindows() = default;

void SecondaryWindows::showWaveform(QWidget *mainWindow)
{
    QPointer<fMain> main = qobject_cast<fMain *>(mainWindow);
    auto *window = new fWaveform(
        [main]() -> OvWaveMultitrack * { return main ? main->CurrentRecording() : nullptr; },
        mainWindow);
    window->setStartFrame(1);
    window->show();
    m_lastWaveform = window;
}

fWaveform *SecondaryWindows::lastWaveform() const
{
    return m_lastWaveform;
}

void SecondaryWindows::closeLastWaveform()
{
    if (m_lastWaveform) {
        m_lastWaveform->close();
    }
}

void SecondaryWindows::showOptions(QWidget *mainWindow)
{
    fOptions dialog(m_settings, mainWindow);
    dialog.exec();
}

void SecondaryWindows::showSoundCard(QWidget *mainWindow)
{
    if (m_soundCardOpen) {
        return;
    }
    const QScopedValueRollback<bool> open(m_soundCardOpen, true);
    QPointer<fMain> main = qobject_cast<fMain *>(mainWindow);
    auto enableControls = [main] {
        if (main) {
            main->SoundCardFunctionControlsEnable();
        }
    };
    auto hold = std::make_unique<InputHold>(mainWindow);
    fSoundCard dialog(m_state, m_settings, m_host, m_waveService, enableControls, mainWindow);
    if (main && main->CurrentRecording()) {
        dialog.setOpenRecordingRate(main->CurrentRecording()->SampleRate());
    }
    // From here on the dialog is modal and keeps the main window's input away itself.
    hold.reset();
    dialog.exec();
}

void SecondaryWindows::showHelp(QWidget *mainWindow)
{
    m_help.Help(mainWindow);
}

void SecondaryWindows::showAbout(QWidget *mainWindow)
{
    OvProduct product;
    product.ShowAboutApp(mainWindow, *QCoreApplication::instance());
}
