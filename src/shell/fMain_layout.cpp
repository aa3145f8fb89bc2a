// Building the main window's controls: the picture lists, the toolbar, the cassette pictures, the
// transport keys, the position panel and the help panel. The track strip is fMain_strip.cpp.

#include "shell/fMain.h"

#include "controls/ZTwoWaySwitch.h"
#include "shell/PictureBox.h"
#include "shell/ShellAccessibility.h"
#include "shell/ShellControls.h"
#include "shell/ShellLook.h"
#include "shell/WindowCommands.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using ShellControls::makeLabel;
using ShellControls::makeSwitch;

namespace {

// Loads each name as ":/pictures/<name>.svg" in the order given, and that order is what counts:
// the switches refer to a picture by its place in the list, starting at 1. In the list for REC,
// "rec-off" is 1 and "rec-grayed" is 4, so adding or moving a name means changing the numbers in
// the makeSwitch calls too.
ZImageList svgList(std::initializer_list<const char *> names)
{
    ZImageList list;
    for (const char *name : names) {
        list.appendSvg(QStringLiteral(":/pictures/") + QLatin1String(name)
                       + QStringLiteral(".svg"));
    }
    return list;
}

// One row of the toolbar table. The key ties a tool to its code: it becomes the action's object
// name, its entry in m_tools and the argument of MainToolbar_ButtonClick. The caption is only what
// the user reads, so the tool captioned "Graph" is known everywhere else as "Waveform".
struct ToolButton
{
    const char *caption;
    const char *key;
    const char *picture;
    const char *toolTip;
};

// Tools are added in this order. Changing a key also means changing the places that name it, such
// as the "Mixdown" test in buildToolbar and setToolEnabled("Erase", false) in protectRecording.
constexpr ToolButton toolButtons[] = {
    {"New", "New", "new", "Creates new Ov wave file for recording/editing"},
    {"Open", "Open", "open", "Opens Ov wave file for playback/editing"},
    {"Close", "Close", "close", "Closes an open waveform file"},
    {"Erase", "Erase", "erase", "Erases the currently open file of waveform data"},
    {"Mix", "Mixdown", "mixdown",
     "Mixes (plays) selected tracks to a sound file, or a raw PCM file"},
    {"Graph", "Waveform", "wave", "Show Track Waveforms"},
    {"Tempo", "Tempo", "tempo", "Sets the recording's tempo and the click, count-in and pre-roll"},
    {"Options", "Options", "options", "Setup Various Tamrix Options"},
    {"Sound", "Sound", "sound", "Sound Card Setup"},
    {"Help", "Help", "help", "Opens the main help window"},
};

} // namespace

// The switches copy the picture lists they are given, so the lists live only while the controls
// are built.
struct fMain::Pictures
{
    // Shared by the track strip and the positioning switch, which is why buildControls passes it
    // on to buildStrip as well.
    ZImageList imageList2;
    ZImageList transportRec;
    ZImageList transportPlay;
    ZImageList transportStop;
    ZImageList wideButtons;
    ZImageList imageList4;
};

// The picture lists are a local here, so every builder that needs them has to run before this
// method returns. Among the builders, buildPictures makes the cassette that carries the time and
// the progress bar.
void fMain::buildControls()
{
    const Pictures pictures = buildImageLists();
    buildToolbar();
    buildPictures();
    buildTransport(pictures);
    buildPositionPanel(pictures);
    buildHelpPanel();
    buildTimers();
    buildStrip(pictures.imageList2);
}

fMain::Pictures fMain::buildImageLists()
{
    Pictures pictures;
    // Counted from 1, the play looks are 1 (off), 3 (on) and 5 (pressed), the record looks 2, 4
    // and 6, and 7 is the grayed look for both.
    pictures.imageList2
        = svgList({"select-play-off", "select-rec-off", "select-play-on", "select-rec-on",
                   "select-play-pressed", "select-rec-pressed", "select-grayed"});
    pictures.transportRec = svgList({"rec-off", "rec-on", "rec-pressed", "rec-grayed"});
    // The fifth picture is an extra look for PLAY; buildTransport gives the switch only numbers 1
    // to 4.
    pictures.transportPlay
        = svgList({"play-off", "play-on", "play-pressed", "play-grayed", "play-rec-on"});
    pictures.transportStop = svgList({"stop-off", "stop-on", "stop-pressed", "stop-grayed"});
    // 1 to 12 as the switches number them; 13 to 18 are their grayed looks, so a disabled panel
    // does not show plain fills.
    pictures.wideButtons
        = svgList({"switch-delay-off", "switch-delay-on", "switch-meters-off", "switch-meters-on",
                   "switch-safe-off", "switch-safe-on", "switch-fast-off", "switch-fast-on",
                   "switch-play-channels-off", "switch-play-channels-on", "switch-rec-channels-off",
                   "switch-rec-channels-on", "switch-delay-grayed", "switch-meters-grayed",
                   "switch-safe-grayed", "switch-fast-grayed", "switch-play-channels-grayed",
                   "switch-rec-channels-grayed"});
    pictures.imageList4 = svgList({"protect-off", "protect-on", "protect-grayed"});
    return pictures;
}

void fMain::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("MainToolbar"));
    // Takes the window's width as it is now, so the window has to have its design size before the
    // controls are built.
    m_toolbar->setGeometry(0, 0, width(), ShellLook::toolbarHeight);
    // rescaleOwnControls multiplies the same 24 by the window's scale, so a new icon size has to
    // be changed in both places.
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setMouseTracking(true);
    m_toolbar->setStyleSheet(ShellLook::toolbarStyle());
    for (const ToolButton &button : toolButtons) {
        QAction *action
            = m_toolbar->addAction(QIcon(QStringLiteral(":/pictures/tool-")
                                         + QLatin1String(button.picture) + QStringLiteral(".svg")),
                                   QLatin1String(button.caption));
        // The click handler below reads the key back from the object name, so it has to be set for
        // each action.
        action->setObjectName(QLatin1String(button.key));
        action->setToolTip(QLatin1String(button.toolTip));
        m_tools.insert(QLatin1String(button.key), action);
        if (action->objectName() == QLatin1String("Mixdown")) {
            buildBounceTool(action);
        }
        // widgetForAction gives null for an action without a widget on the toolbar, hence the
        // test. Each button is watched separately because mouse events over it go to the button
        // and not to the toolbar behind it.
        if (QWidget *widget = m_toolbar->widgetForAction(action)) {
            widget->setFixedSize(ShellLook::toolButtonWidth, ShellLook::toolButtonHeight);
            widget->setMouseTracking(true);
            watchForHelp(widget, "MainToolbar");
        }
    }
    buildUndoTools();
    // Qt's button for the tools a narrow window has no room for.
    if (auto *more = m_toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        // The button is found by the object name Qt gives it internally, so it may be missing;
        // then it simply keeps no name of ours.
        more->setAccessibleName(QStringLiteral("More tools"));
    }
    watchForHelp(m_toolbar, "MainToolbar");
    // Only the toolbar's own actions: one picked from a tool's menu goes its own way.
    connect(m_toolbar, &QToolBar::actionTriggered, this, [this](QAction *action) {
        if (m_toolbar->actions().contains(action)) {
            MainToolbar_ButtonClick(action->objectName());
        }
    });
}

void fMain::buildPictures()
{
    // All three pictures take this one rectangle, 418 to 626 across and 50 to 180 down, so they
    // lie on top of each other and what is seen depends on which of them are shown.
    const QRect place(418, 50, 208, 130);
    m_logo = new PictureBox(QStringLiteral(":/pictures/logo.svg"), this);
    m_logo->setObjectName(QStringLiteral("iCasetteLogo"));
    m_cassetteAndLogo = new PictureBox(QStringLiteral(":/pictures/cassette-logo.svg"), this);
    m_cassetteAndLogo->setObjectName(QStringLiteral("iCassetteAndLogo"));
    m_cassette = new PictureBox(QStringLiteral(":/pictures/cassette.svg"), this);
    m_cassette->setObjectName(QStringLiteral("iCasette"));
    for (PictureBox *picture : {m_logo, m_cassetteAndLogo, m_cassette}) {
        picture->setGeometry(place);
    }
    // Only the two logo pictures open the about window and give help. Their help is stored as a
    // function, so ShowFileInfo can answer for the recording open at that moment instead of the
    // one open when the window was built.
    for (PictureBox *logo : {m_logo, m_cassetteAndLogo}) {
        connect(logo, &PictureBox::clicked, this, [this] { m_windows.showAbout(this); });
        watchForHelp(logo, [this] { return ShowFileInfo(); });
    }

    // A child of the cassette picture, so it is placed relative to that picture and is hidden
    // along with it: 64, 13 here is 482, 63 in the window.
    m_timePosition = makeLabel(m_cassette, QStringLiteral("lTimePosition"), QString());
    m_timePosition->setGeometry(64, 13, 80, 18);
    m_timePosition->setAlignment(Qt::AlignCenter);
    m_timePosition->setToolTip(QStringLiteral("Current position in mins/secs"));
    ShellAccessibility::nameReadout(m_timePosition, QStringLiteral("Time"));
    ShellLook::setTextColour(m_timePosition, ShellLook::cyan);
    m_timePosition->setFont(ShellLook::font(9, true));

    // Also on the cassette, so show() makes it visible only while the cassette is. It starts
    // hidden; exports and imports show it for the length of their run.
    m_progress = new QProgressBar(m_cassette);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setGeometry(24, 78, 160, 9);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(ShellLook::progressStyle);
    m_progress->hide();

    m_title = makeLabel(this, QStringLiteral("lTitle"), QString());
    m_title->setGeometry(418, 186, 208, 20);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setToolTip(QStringLiteral("Title (filename if no title)"));
    // Without this the label would not paint its own background, and the black set in the palette
    // below would have no effect.
    m_title->setAutoFillBackground(true);
    m_title->setFrameShape(QFrame::Box);
    m_title->setFont(ShellLook::font(10, true));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_title->setPalette(palette);
    watchForHelp(m_title, "lTitle");
}

// The four numbers given to makeSwitch are the pictures for on, off, pressed and grayed, in that
// order. For REC, 2, 1, 3, 4 therefore means rec-on, rec-off, rec-pressed and rec-grayed.
void fMain::buildTransport(const Pictures &pictures)
{
    m_rec = makeSwitch(this, QStringLiteral("RecordSelect"), pictures.transportRec, 2, 1, 3, 4);
    m_rec->move(418, 214);
    m_rec->setToolTip(QStringLiteral("Turns recording mode on and off"));
    connect(m_rec, &ZTwoWaySwitch::clicked, this, &fMain::RecordSelect_Click);

    m_play = makeSwitch(this, QStringLiteral("Play"), pictures.transportPlay, 2, 1, 3, 4);
    m_play->move(490, 214);
    // PLAY and STOP are momentary while REC keeps its position, which matters because
    // followRecordSelect reads REC's value to decide whether the input is armed.
    m_play->setMomentary(true);
    m_play->setToolTip(QStringLiteral("Starts playback or recording"));
    connect(m_play, &ZTwoWaySwitch::clicked, this, &fMain::Play_Click);

    m_stop = makeSwitch(this, QStringLiteral("Stopp"), pictures.transportStop, 2, 1, 3, 4);
    m_stop->move(562, 214);
    m_stop->setMomentary(true);
    m_stop->setToolTip(QStringLiteral("Stops playback or recording"));
    connect(m_stop, &ZTwoWaySwitch::clicked, this, &fMain::Stopp_Click);

    // This list has no pressed look, so picture 2 (on) also serves as pressed, and grayed is 3.
    m_protectTab = makeSwitch(this, QStringLiteral("ProtectTab"), pictures.imageList4, 2, 1, 2, 3);
    m_protectTab->move(418, 262);
    m_protectTab->setBackColor(ShellLook::lightGrey);
    m_protectTab->setToolTip(QStringLiteral("Protect button - prevents accidental erasure"));
    connect(m_protectTab, &ZTwoWaySwitch::clicked, this, &fMain::ProtectTab_Click);

    watchForHelp(m_rec, "RecordSelect");
    watchForHelp(m_play, "Play");
    watchForHelp(m_stop, "Stopp");
    watchForHelp(m_protectTab, "ProtectTab");
}

void fMain::buildPositionPanel(const Pictures &pictures)
{
    m_positionPanel = new TexturePanel(QStringLiteral(":/pictures/texture.svg"), this);
    m_positionPanel->setObjectName(QStringLiteral("pPosition"));
    m_positionPanel->setGeometry(418, 290, 208, 156);

    // Two lines fit above the positioning row, for the longer messages.
    m_message = makeLabel(m_positionPanel, QStringLiteral("lMessage"), QString());
    // The label covers 1 to 25 from the panel's top and the positioning row starts at 26, so a
    // taller label would run into the switch and the start bar.
    m_message->setGeometry(2, 1, 204, 24);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Messages can contain folder and file names; as plain text, a name with angle brackets is
    // shown as written and not taken for markup.
    m_message->setTextFormat(Qt::PlainText);
    ShellLook::setTextColour(m_message, ShellLook::lightGrey);
    m_message->setFont(ShellLook::statusFont());

    // Uses the play looks of the track selectors: 3 on, 1 off, 5 pressed and 7 grayed.
    m_positioning = makeSwitch(m_positionPanel, QStringLiteral("PositioningSwitch"),
                               pictures.imageList2, 3, 1, 5, 7);
    m_positioning->move(6, 26);
    m_positioning->setToolTip(QStringLiteral("Turns positioning on and off"));
    connect(m_positioning, &ZTwoWaySwitch::clicked, this, &fMain::PositioningSwitch_Click);
    watchForHelp(m_positioning, "PositioningSwitch");

    struct Row
    {
        // These are references to the class's own pointers, so assigning row.bar in the loop sets
        // m_position or m_positionStop, even though the rows themselves are const.
        QScrollBar *&bar;
        QLabel *&caption;
        QLabel *&time;
        const char *barName, *captionName, *timeName, *captionText, *captionTip, *timeTip;
        int top;
    };
    const Row rows[] = {
        {m_position, m_timeStartCap, m_timeStart, "Position", "lTimeStartCap", "lTimeStart",
         "Start", "Sets the start time (pos) for play/record", "Start time in m:s", 26},
        {m_positionStop, m_timeEndCap, m_timeEnd, "PositionStop", "lTimeEndCap", "lTimeEnd", "Stop",
         "Sets the end time (pos) for play/record", "End time in m:s", 50},
    };
    for (const Row &row : rows) {
        row.caption = makeLabel(m_positionPanel, QLatin1String(row.captionName),
                                QLatin1String(row.captionText));
        row.caption->setGeometry(26, row.top, 32, 16);
        row.caption->setToolTip(QLatin1String(row.captionTip));
        row.caption->setFont(ShellLook::font(8.25, true));
        ShellLook::setTextColour(row.caption, Qt::white);

        row.bar = new QScrollBar(Qt::Horizontal, m_positionPanel);
        row.bar->setObjectName(QLatin1String(row.barName));
        row.bar->setGeometry(60, row.top, 84, 16);
        // Bar values start at 1, not 0; positionTime subtracts 1 to get the distance from the
        // start of the recording.
        row.bar->setRange(1, PositionMax);
        row.bar->setSingleStep(1);
        row.bar->setPageStep(10);
        row.bar->setValue(1);

        row.time = makeLabel(m_positionPanel, QLatin1String(row.timeName), QString());
        row.time->setGeometry(146, row.top, 58, 16);
        row.time->setAlignment(Qt::AlignCenter);
        row.time->setFrameShape(QFrame::Box);
        row.time->setToolTip(QLatin1String(row.timeTip));
        row.time->setFont(ShellLook::font(8.25, true));
        ShellLook::setTextColour(row.time, ShellLook::cyan);
    }
    // Connected only after the loop, since Position_Change reads both bars and the values set
    // while building must not reach it half way.
    connect(m_position, &QScrollBar::valueChanged, this, &fMain::Position_Change);
    connect(m_positionStop, &QScrollBar::valueChanged, this, &fMain::PositionStop_Change);

    // One switch of the lower grid: the pointer to fill, its picture numbers in wideButtons, its
    // cell in the grid and its click handler. A null toolTip means that none is set here.
    struct Wide
    {
        ZTwoWaySwitch *&control;
        const char *name;
        int on, off, grayed, column, row;
        const char *toolTip;
        void (fMain::*handler)();
    };
    const Wide switches[] = {
        {m_delayedRecording, "DelayedRecording", 2, 1, 13, 0, 0,
         "Turns the record/editing delay on and off", &fMain::DelayedRecording_Click},
        {m_safeRecord, "SafeRecord", 6, 5, 15, 1, 0, "Turns safe record mode on and off",
         &fMain::SafeRecord_Click},
        {m_playbackMeters, "PlaybackMeters", 4, 3, 14, 0, 1,
         "Turns the track playback level meters on and off", &fMain::PlaybackMeters_Click},
        {m_fastMeters, "FastMeters", 8, 7, 16, 1, 1, nullptr, &fMain::FastMeters_Click},
        {m_playbackChannels, "PlaybackChannels", 10, 9, 17, 0, 2, nullptr,
         &fMain::PlaybackChannels_Click},
        {m_recordChannels, "RecordChannels", 12, 11, 18, 1, 2, nullptr,
         &fMain::RecordChannels_Click},
    };
    for (const Wide &wide : switches) {
        // The on picture is passed twice because these switches have no separate pressed look.
        wide.control = makeSwitch(m_positionPanel, QLatin1String(wide.name), pictures.wideButtons,
                                  wide.on, wide.off, wide.on, wide.grayed);
        // Cells are 92 wide and 24 high, starting at 10, 84. RecordChannels, in column 1 and row
        // 2, lands at 102, 132 within the panel.
        wide.control->move(10 + 92 * wide.column, 84 + 24 * wide.row);
        if (wide.toolTip != nullptr) {
            wide.control->setToolTip(QLatin1String(wide.toolTip));
        }
        connect(wide.control, &ZTwoWaySwitch::clicked, this, wide.handler);
        // The object name doubles as the help key, so renaming a switch also changes which help
        // text is looked up.
        watchForHelp(wide.control, wide.name);
    }
}

// The label lies inside the panel with a margin around it. Both are watched with the same key, so
// the margin gives the same help as the text area.
void fMain::buildHelpPanel()
{
    m_helpPanel = new TexturePanel(QStringLiteral(":/pictures/texture.svg"), this);
    m_helpPanel->setObjectName(QStringLiteral("pHelp"));
    m_helpPanel->setGeometry(6, 306, 396, 140);
    m_help = makeLabel(m_helpPanel, QStringLiteral("lHelp"), QString());
    m_help->setGeometry(6, 4, 384, 132);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setWordWrap(true);
    // Help texts are shown literally, and the line feeds that ShowInstantHelp leaves in them
    // become line breaks.
    m_help->setTextFormat(Qt::PlainText);
    m_help->setFont(ShellLook::font(8.25, false));
    ShellLook::setTextColour(m_help, Qt::white);
    watchForHelp(m_help, "lHelp");
    watchForHelp(m_helpPanel, "lHelp");
}

// Creates both timers without starting them. The clock ticks every 5000 ms once started. The other
// has no interval yet, and Qt's default of 0 would fire on every pass of the event loop, so an
// interval has to be set before or when it is started.
void fMain::buildTimers()
{
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Clock"));
    m_clock->setInterval(5000);
    connect(m_clock, &QTimer::timeout, this, &fMain::Clock_Timer);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));
    connect(m_timer, &QTimer::timeout, this, &fMain::Timer_Timer);
}
