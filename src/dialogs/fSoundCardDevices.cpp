// The device lists, the device check and the status it leaves, and closing.

#include "dialogs/fSoundCard.h"

#include "dialogs/fSoundCardFormats.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/AppState.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <functional>

namespace {

const QString waveMapperItem = QStringLiteral("WAVE MAPPER");

const char fullDuplexMessage[]
    = "Tamrix is unable to obtain full-duplex (simultaneous record/replay) with the current "
      "installed sound hardware / configuration. Tamrix will continue, but will support only "
      "separate record and replay (preventing the adding of new tracks to an existing "
      "recording). If you do have a full-duplex sound card installed, or more than one sound card "
      "both of which are able to operate simultaneously in full duplex mode, then you have a "
      "configuration problem - use the SOUND CARD button to alter the mapping. If you find it "
      "hard to clear this message, try closing down Tamrix after changing the settings to "
      "re-initalise the sound drivers.";

// The dialog's progress bar as the device check sees it.
class ProgressBarObserver : public ProgressObserver
{
public:
    explicit ProgressBarObserver(QProgressBar *bar)
        : m_bar(bar)
    {
    }
    int64_t max() const override { return m_bar->maximum(); }
    // The bar ignores a value outside its range, so the maximum has to be raised before a larger
    // value is set. Amounts must fit an int.
    void setMax(int64_t max) override { m_bar->setMaximum(int(max)); }
    // A bar that was reset reads below its minimum; the check counts on from the minimum.
    int64_t value() const override { return std::max(m_bar->value(), m_bar->minimum()); }
    void setValue(int64_t value) override { m_bar->setValue(int(value)); }

private:
    QProgressBar *m_bar;
};

// Runs its action when the scope ends, however it ends.
class ScopeExit
{
public:
    explicit ScopeExit(std::function<void()> action)
        : m_action(std::move(action))
    {
    }
    // A destructor must not let an exception out, so the action must not throw; it must also hold
    // a function, since it is run without a test.
    ~ScopeExit() { m_action(); }
    // A copy would run the action a second time.
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    std::function<void()> m_action;
};

// The position in the list carries the device id, so the items go in without gaps or sorting. With
// two devices, id 1 selects item 2 and id 2 selects nothing.
void fillDeviceList(QComboBox *list, int count, const std::function<QString(int)> &name,
                    int deviceId)
{
    list->clear();
    list->addItem(waveMapperItem);
    for (int id = 0; id < count; ++id) {
        list->addItem(name(id));
    }
    // Item 0 is the mapper (-1), item n + 1 device n; an id naming no item selects nothing.
    list->setCurrentIndex(deviceId >= WAVE_MAPPER && deviceId < count ? deviceId + 1 : -1);
}

// The mapper (-1) and an id beyond the list get a default identity, so a choice without a known
// identity can still be passed on for saving.
DeviceIdentity identityAt(const std::vector<DeviceIdentity> &identities, int id)
{
    return id >= 0 && size_t(id) < identities.size() ? identities[size_t(id)] : DeviceIdentity {};
}

void showStatus(QLabel *status, bool working)
{
    status->setText(working ? QStringLiteral("Working") : QStringLiteral("Not Working"));
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, working ? Qt::blue : Qt::red);
    status->setPalette(palette);
}

} // namespace

// An id that names no device leaves its list without a selection, and the stored choice is then
// left as it is.
void fSoundCard::fillDeviceLists()
{
    const AppState &state = m_state;
    fillDeviceList(
        cWaveInList, m_state.WaveInDeviceCount,
        [&state](int id) { return WaveInDeviceName(state, id); }, m_state.WaveInDeviceId);
    fillDeviceList(
        cWaveOutList, m_state.WaveOutDeviceCount,
        [&state](int id) { return WaveOutDeviceName(state, id); }, m_state.WaveOutDeviceId);
    // The shown choices are saved again, as if the user had just made them.
    if (cWaveInList->currentIndex() >= 0) {
        waveInChosen(cWaveInList->currentIndex());
    }
    if (cWaveOutList->currentIndex() >= 0) {
        waveOutChosen(cWaveOutList->currentIndex());
    }
}

void fSoundCard::waveInChosen(int index)
{
    // Undoes the shift of the list: item 0 gives -1, the mapper, and item 3 gives device 2. An
    // index of -1 must not arrive here, as it would give -2. The id is set first because the lines
    // below read it from the state.
    m_state.WaveInDeviceId = index - 1;
    saveDeviceChoice(m_settings, DeviceSide::Input, m_state.WaveInDeviceId,
                     identityAt(m_state.WaveInIdentities, m_state.WaveInDeviceId));
    showCalibration();
}

void fSoundCard::waveOutChosen(int index)
{
    m_state.WaveOutDeviceId = index - 1;
    saveDeviceChoice(m_settings, DeviceSide::Output, m_state.WaveOutDeviceId,
                     identityAt(m_state.WaveOutIdentities, m_state.WaveOutDeviceId));
    showCalibration();
}

void fSoundCard::checkDevices(ProgressObserver *progress)
{
    m_checking = true;
    // Declared before the engine and so destroyed after it: the flag falls only once the engine
    // object is gone, even when the check throws.
    const ScopeExit finished([this] { m_checking = false; });
    OvWaveMultitrack engine(m_host, m_waveService);
    engine.setWaveInDeviceId(m_state.WaveInDeviceId);
    engine.setWaveOutDeviceId(m_state.WaveOutDeviceId);
    engine.CheckFullDuplex(0, progress);
    // The results must be copied while the engine lives. FullDuplex is left to the callers; the
    // constructor's check does not change it.
    m_state.InputOK = engine.InputOK();
    m_state.OutputOK = engine.OutputOK();
    m_state.FullDuplexOK = engine.FullDuplexOK();
}

void fSoundCard::ShowDeviceStatus()
{
    showStatus(lInputStatus, m_state.InputOK);
    showStatus(lOutputStatus, m_state.OutputOK);
    showStatus(lFullDuplexStatus, m_state.FullDuplexOK);
}

// Calls must come in pairs, true then false, because Qt stacks override cursors and each restore
// takes off one. The controls are enabled again without regard to their earlier state.
void fSoundCard::setBusy(bool busy)
{
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
    for (QWidget *control : {static_cast<QWidget *>(TabStrip1), static_cast<QWidget *>(cWaveInList),
                             static_cast<QWidget *>(cWaveOutList), static_cast<QWidget *>(Command1),
                             static_cast<QWidget *>(cmdOK), static_cast<QWidget *>(cCalibrate)}) {
        control->setEnabled(!busy);
    }
}

void fSoundCard::checkSoundSetup()
{
    if (m_checking) {
        return;
    }
    setBusy(true);
    // Runs after everything below, so the controls stay disabled until the message call has
    // returned and the status is shown.
    const ScopeExit idle([this] { setBusy(false); });
    for (QLabel *status : {lInputStatus, lOutputStatus, lFullDuplexStatus}) {
        status->clear();
        // The check starts in this same call, so the blanking is painted at once instead of
        // waiting for the event loop.
        status->repaint();
    }
    ProgressBarObserver progress(ProgressBar1);
    checkDevices(&progress);
    if (m_state.FullDuplexOK) {
        m_state.FullDuplex = true;
    } else {
        m_host.messageBox(fullDuplexMessage, MessageButtons::Ok);
        m_state.FullDuplex = false;
    }
    ProgressBar1->setValue(0);
    ShowDeviceStatus();
}

void fSoundCard::done(int result)
{
    // A close asked for while a check holds the devices is refused; the user can close once the
    // controls come back.
    if (m_checking) {
        return;
    }
    // The final check and the update of the main window happen once in a dialog's life; a later
    // call only passes its result on.
    if (!m_closed) {
        m_closed = true;
        {
            setBusy(true);
            const ScopeExit idle([this] { setBusy(false); });
            ProgressBarObserver progress(ProgressBar1);
            checkDevices(&progress);
        }
        // Set before the callback, so the main window can read the new value; the inner block has
        // also brought back the cursor and controls by now.
        m_state.FullDuplex = m_state.FullDuplexOK;
        if (m_soundCardFunctionControlsEnable) {
            m_soundCardFunctionControlsEnable();
        }
    }
    QDialog::done(result);
}
