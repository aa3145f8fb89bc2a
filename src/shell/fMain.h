#pragma once

#include "controls/ZImageList.h"
#include "engine/EngineHost.h"
#include "engine/format/RecordingLock.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Announcer;
class ArmedInput;
class FileBrowser;
class LabelTimeObserver;
class MeterColumnObserver;
class OvWaveMultitrack;
class PictureBox;
class ProgressBarObserver;
class Prompter;
class QAction;
class QKeySequence;
class QLabel;
class QProgressBar;
class QScrollBar;
class QShortcut;
class QTimer;
class QToolBar;
class RemainingTimeReadout;
class SettingsStore;
class TexturePanel;
class TrackStrip;
class UndoJournal;
class WaveService;
struct ControlsState;
struct KeysState;
class WindowCommands;
class WindowScaler;
class ZTwoWaySwitch;
class fDelay;
struct AppState;
struct RunObservers;
enum class StepKind : uint8_t;

// What the main window works with; everything here outlives the window.
struct ShellServices
{
    SettingsStore &settings;
    AppState &state;
    WaveService *waveService;
    EngineHost &host;
    Prompter &prompter;
    FileBrowser &fileBrowser;
    WindowCommands &windows;
};

// The main window: the transport, the eight-column track strip, the toolbar with the file
// commands, the position panel with its switches, the protect tab and the instant help.
//
// Everything runs on the one user-interface thread. A playback, recording, overdub or mixdown is
// one call into the engine object of the open recording, made from a click handler; the engine
// lets the event loop run between its steps, so STOP, the faders, the selectors and the switches
// act while it runs. Re-entry is prevented by the controls' states and by refusing to close.
//
// The track strip is a widget of its own (TrackStrip, a TrackColumn per track) that reports the
// user's actions as signals; fMain passes them on to the engine.
//
// The class is split by concern: fMain.cpp (load, close, timers, messages), fMain_layout.cpp
// (building the controls), fMain_strip.cpp (the strip's signals), fMain_transport.cpp (PLAY, REC,
// STOP and the runs), fMain_states.cpp (the window's states around runs, as tables of rows),
// fMain_input.cpp (the input meters and the disk time left while REC is armed),
// fMain_files.cpp (toolbar commands, opening and closing), fMain_soundfiles.cpp (sound files in
// and out of tracks), fMain_undo.cpp (undo and redo), fMain_position.cpp (positioning,
// protection and switches), fMain_help.cpp (instant help).
// Controls carry their names as object names, indexed ones with "_<track>" ("chRecord_3").
class fMain : public QWidget
{
    Q_OBJECT

public:
    static constexpr int StripTracks = 8;
    static constexpr int PositionMax = 1000;

    explicit fMain(const ShellServices &services, QWidget *parent = nullptr);
    ~fMain() override;

    // The load handler: caption, centring, settings check, track strip, the last recording.
    void Form_Load();
    // A remark from a run that goes on (the engine host's), on the status line.
    void ShowRemark(const QString &text) { ShowMessage(text); }

    // Which of REC and PLAY the devices and the open recording allow. Called when a recording
    // opens and by the sound card dialog when it closes.
    void SoundCardFunctionControlsEnable();

    // Opens the recording named on the command line in place of the one open now. A file that
    // is missing or no good recording is refused with a message and the open one stays.
    bool openCommandLineRecording(const QString &path);
    static QString missingRecordingMessage(const QString &path);

    // The engine object of the open recording; null while none is open.
    OvWaveMultitrack *CurrentRecording() const { return m_recording.get(); }
    bool RecordAllowed() const { return m_recordAllowed; }
    // A playback, recording, overdub or mixdown is under way (the countdown is not one yet).
    bool runInProgress() const;
    // The countdown window while a countdown runs.
    fDelay *countdownWindow() const;
    // The file information text shown when the pointer rests on the logo.
    QString ShowFileInfo() const;
    // The time a position scrollbar value stands for, as the read-outs show it.
    QString positionTime(int value) const;

signals:
    // The window has been closed for good: the program ends.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Selector { Record, Playback };

    // fMain_layout.cpp
    struct Pictures;
    void buildControls();
    Pictures buildImageLists();
    void buildToolbar();
    void buildPictures();
    void buildTransport(const Pictures &pictures);
    void buildPositionPanel(const Pictures &pictures);
    void buildHelpPanel();
    void buildTimers();

    // fMain_strip.cpp
    void buildStrip(const ZImageList &selectors);
    void chRecord_Click(int index);
    void chPlayback_Click(int index);
    void storeSelectors(Selector selector);
    void chMonitor_Click(int index);
    void storeMonitors();
    void ChannelVolume_Change(int index, int value);
    void ChannelPan_Change(int index, int value);
    void PlaybackMeters_Click();
    void FastMeters_Click();
    void LoadStripFromRecording();
    void PaintDecorations(QPainter &painter);
    int noOfTracks() const;

    // fMain_transport.cpp
    void Play_Click();
    void RecordSelect_Click();
    void Stopp_Click();
    void StartPlayback();
    void StartEditing();
    void StartRecording();
    // False when the window was closed during the count or Escape called the recording off: the
    // run must not start.
    bool DoDelay();
    bool countdownAllowsRun();
    bool plainRecordingAgreed();
    bool takeWentIn(bool runEnded) const;
    void resetRunReadouts();
    void Timer_Timer();
    void Clock_Timer();
    void ShowMessage(const QString &text);
    // A message naming a file, which is elided in the middle when the whole does not fit.
    void ShowMessage(const QString &before, const QString &fileName, const QString &after);
    // The status line's message fitted to its box at the window's scale.
    void fitMessage();
    void prepareRunPositions();
    RunObservers runObservers(bool withProgress);
    void ReleaseRecordSelectors();
    // fMain_input.cpp: the input meters and the disk time left while REC is armed.
    void followRecordSelect();
    // Lets go of the input device and of the recording they measure, before it may change.
    void releaseInput();
    // The reading keys: the input level of the tracks set to record, the position.
    void readInputLevels();
    void readPosition();
    // Tells a screen reader `text` now, even when it is what it was told last.
    void speak(const QString &text);

    // fMain_states.cpp
    void applyKeys(const KeysState &keys);
    void applyControls(const ControlsState &state);
    // The file commands of the toolbar with a recording open or with none.
    void applyToolStates(bool recordingOpen);
    void TransportBusyForRecording();
    void TransportBusyForPlayback();
    void TransportIdleAfterRecording();
    void TransportIdleAfterPlayback();
    void DisableControlsForRecording();
    void DisableControlsForEditing();
    void DisableControlsForPlayback();
    void EnableControlsAfterRecording();
    void EnableControlsAfterEditing();
    void EnableControlsAfterPlayback();
    void ShowCassette();
    void ShowCassetteAndLogo();
    bool playAllowed() const;

    // fMain_files.cpp
    void MainToolbar_ButtonClick(const QString &key);
    void NewCommand();
    void OpenCommand();
    void CloseCommand();
    void EraseCommand();
    void MixdownCommand();
    // The tempo of the open recording and the metronome's settings, in their dialog.
    void TempoCommand();
    // Sound files in and out of tracks, in fMain_soundfiles.cpp.
    void connectSoundFiles();
    void showTrackMenu(int track, const QPoint &globalPos);
    void exportTracksCommand(int onlyTrack);
    void importCommand(int track);
    void importIntoTrack(int track, const QString &path);
    bool soundFilesAllowed();
    // Tracks mixed into tracks of the recording, in fMain_bounce.cpp; target (from 1) is the one
    // offered first, 0 for the first track not set to play.
    void buildBounceTool(QAction *mix);
    void BounceCommand(int target = 0);
    void ShowNoFileOpen();
    void ShowFileOpen();
    void ShowOpenError(const QString &path);
    void ShowTitle(const QString &title, const QString &fileName);
    void ShowEmptyTitle();
    void setToolEnabled(const char *key, bool enabled);

    // fMain_undo.cpp
    void buildUndoTools();
    QAction *addUndoTool(const QString &key, const QString &picture, const QKeySequence &keys,
                         bool redo);
    QString takeBackRefusal() const;
    void refreshUndoTools();
    void explainTakeBack(bool redo);
    QString undoHelpText() const;
    void UndoCommand();
    void RedoCommand();
    void takeBack(bool redo);
    bool takeBackStep(UndoJournal &journal, bool redo);
    // The writer's lock on the recording at path, or on the name alone while no file has it, with
    // what a killed writer left in the journal finished; null, after a message naming the
    // holder, when another program writes it. Every way the window opens or makes a recording
    // takes its lock here.
    std::unique_ptr<RecordingLock> writerLockOn(const QString &path);
    bool lockRecording(const QString &path);
    bool claimNewRecording(const QString &path);
    // Erase (or New over the old file, kind Replace) kept as an undo step: true or false as
    // CreateFile went; nothing when the journal could not keep the recording (the message is
    // shown and nothing was erased).
    std::optional<bool> eraseKeepingUndo(StepKind kind);
    std::unique_ptr<OvWaveMultitrack> newRecording(const QString &path);
    bool openRecording(const QString &path);
    // Locks, finishes the journal, then reads the header; the recording open before is kept
    // until this one is.
    bool openExistingRecording(const QString &path);
    void lookAtOpenedFile();
    void keepOpenRecording();
    void closeForAnother();
    static QString cannotCreateRecordingMessage(const QString &path);

    // fMain_position.cpp
    void PositioningSwitch_Click();
    void TurnPositioningOn();
    void TurnPositioningOff();
    void Position_Change();
    void PositionStop_Change();
    void RestorePositioningControls();
    void DisablePositioningControls();
    void setPositioningControlsEnabled(bool enabled);
    void SafeRecord_Click();
    void DelayedRecording_Click();
    void RecordChannels_Click();
    void PlaybackChannels_Click();
    void ProtectTab_Click();
    void protectRecording();
    void askToUnprotect();

    // fMain.cpp
    bool CheckSettings();
    QString closeRefusal() const;
    void loadSwitchesFromSettings();

    // fMain_scale.cpp: the window at any size, and the size it had last time.
    void buildScaler();
    void restoreWindowSize();
    void storeWindowSize();
    void rescaleOwnControls(qreal from, qreal to);
    qreal scale() const;

    // fMain_help.cpp
    void ShowInstantHelp(const QString &text);
    void watchForHelp(QWidget *control, std::function<QString()> text);
    void watchForHelp(QWidget *control, const char *text);

    SettingsStore &m_settings;
    AppState &m_state;
    WaveService *m_waveService;
    EngineHost &m_host;
    Prompter &m_prompter;
    FileBrowser &m_fileBrowser;
    WindowCommands &m_windows;

    std::unique_ptr<OvWaveMultitrack> m_recording;
    std::unique_ptr<ProgressBarObserver> m_progressObserver;
    std::unique_ptr<LabelTimeObserver> m_timeObserver;
    std::unique_ptr<MeterColumnObserver> m_meterObserver;

    // Window state.
    bool m_suppressEvents = false;
    bool m_recordAllowed = false;
    int m_delayCounter = 0;
    bool m_delayDone = false;
    bool m_closed = false;
    QPointer<fDelay> m_delayWindow;

    // Controls.
    QToolBar *m_toolbar = nullptr;
    QHash<QString, QAction *> m_tools;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QShortcut *m_undoRefused = nullptr;
    QShortcut *m_redoRefused = nullptr;
    std::unique_ptr<RecordingLock> m_writerLock;
    // What the file of a recording just opened showed of itself, told once the window shows it
    // open; empty when there is nothing to tell.
    QString m_openedFileNote;
    TrackStrip *m_strip = nullptr;
    ZTwoWaySwitch *m_rec = nullptr;
    ZTwoWaySwitch *m_play = nullptr;
    ZTwoWaySwitch *m_stop = nullptr;
    PictureBox *m_logo = nullptr;
    PictureBox *m_cassetteAndLogo = nullptr;
    PictureBox *m_cassette = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_timePosition = nullptr;
    QLabel *m_title = nullptr;
    ZTwoWaySwitch *m_protectTab = nullptr;
    TexturePanel *m_positionPanel = nullptr;
    QLabel *m_message = nullptr;
    // Tells a screen reader what the status line says as it changes.
    Announcer *m_announcer = nullptr;
    ZTwoWaySwitch *m_positioning = nullptr;
    QScrollBar *m_position = nullptr;
    QScrollBar *m_positionStop = nullptr;
    QLabel *m_timeStartCap = nullptr;
    QLabel *m_timeEndCap = nullptr;
    QLabel *m_timeStart = nullptr;
    QLabel *m_timeEnd = nullptr;
    ZTwoWaySwitch *m_safeRecord = nullptr;
    ZTwoWaySwitch *m_delayedRecording = nullptr;
    ZTwoWaySwitch *m_playbackMeters = nullptr;
    ZTwoWaySwitch *m_fastMeters = nullptr;
    ZTwoWaySwitch *m_playbackChannels = nullptr;
    ZTwoWaySwitch *m_recordChannels = nullptr;
    TexturePanel *m_helpPanel = nullptr;
    QLabel *m_help = nullptr;
    WindowScaler *m_scaler = nullptr;
    // The status line's message as given, so that it can be fitted again at another size.
    QString m_messageBefore, m_messageFileName, m_messageAfter;
    QTimer *m_clock = nullptr;
    QTimer *m_timer = nullptr;
    RemainingTimeReadout *m_remainingTime = nullptr;

    QHash<QObject *, std::function<QString()>> m_helpTexts;
    // Last: it measures for m_recording and must let go of it first.
    std::unique_ptr<ArmedInput> m_armedInput;
};
