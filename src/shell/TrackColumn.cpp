/*
 * Builds the controls of one track, lays them out and turns what the user does into the column's
 * signals. The constructor creates the controls, connects and watches them, and only then sizes
 * the column and centres them in it. Values from the program arrive through the setters, which
 * applyState also uses for all but the meter. Slider changes made that way pass through quietly(),
 * whose flag m_programSets holds back panMoved and faderMoved. The event filter sees the watched
 * controls' pointer and focus events, for pointerOver and for repainting the focus frame.
 */
#include "shell/TrackColumn.h"

#include "controls/FocusRing.h"
#include "controls/SpokenSlider.h"
#include "controls/StepSwitch.h"
#include "controls/ZBarMeter.h"
#include "controls/ZTwoWaySwitch.h"
#include "shell/ShellControls.h"
#include "shell/ShellLook.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace {

// Design places (tops and sizes, in pixels) from the top of the column.
constexpr QRect numberTopPlace(0, 0, 38, 13);
// Only the tops of these places last: centreControls replaces the left edge of 0.
constexpr int recordTop = 19;
constexpr int playbackTop = 42;
// Beside the record selector, whose input it lets be heard.
constexpr QSize monitorSize(14, 16);
constexpr int monitorGap = 1;
constexpr QRect panPlace(0, 64, 49, 17);
constexpr QRect meterPlace(0, 94, 12, 51);
constexpr QRect faderPlace(0, 153, 41, 78);
constexpr QRect numberPlace(0, 234, 38, 13);

// Track 3 and "chRecord" give "chRecord_3". The name itself must hold no underscore, since
// eventFilter cuts at the first one to get it back.
QString indexed(const char *name, int track)
{
    return QLatin1String(name) + QLatin1Char('_') + QString::number(track);
}

QLabel *makeTrackNumber(QWidget *parent, const char *name, int track, const QRect &place)
{
    auto *label = new QLabel(QString::number(track), parent);
    label->setObjectName(indexed(name, track));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ShellLook::font(8.25, true));
    label->setToolTip(QStringLiteral("Track Number"));
    ShellLook::setTextColour(label, ShellLook::lightGrey);
    // The numbers start disabled and change only when applyState is given a numbers cell other
    // than Keep.
    label->setEnabled(false);
    return label;
}

SpokenSlider *makeSlider(QWidget *parent, const QString &name, SpokenSlider::Reading reading,
                         Qt::Orientation orientation, int min, int max, int page,
                         const QRect &place)
{
    auto *slider = new SpokenSlider(reading, orientation, parent);
    slider->setObjectName(name);
    slider->setRange(min, max);
    slider->setSingleStep(1);
    slider->setPageStep(page);
    slider->setGeometry(place);
    return slider;
}

ZBarMeter *makeMeter(QWidget *parent, int track)
{
    auto *meter = new ZBarMeter(parent);
    meter->setObjectName(indexed("ChannelMeter", track));
    meter->setNoOfBars(16);
    meter->setMax(32767);
    // About half of the maximum, so roughly 6 dB below full level.
    meter->setRedLine(16384);
    meter->setLogScale(true);
    meter->setBackColor(ShellLook::meterBackground);
    meter->setForeColor(ShellLook::cyan);
    meter->setBorderStyle(ZBarMeter::FixedSingle);
    meter->setGeometry(meterPlace);
    meter->setToolTip(QStringLiteral("Track Peak Level Meter"));
    meter->doResize();
    return meter;
}

// In the order a click steps through them, at the engine's values: off, on, automatic (heard
// while REC is armed and while the take runs).
StepSwitch *makeMonitor(QWidget *parent, int track)
{
    const QColor dark(0x40, 0x40, 0x40);
    // A state's place in this list is its value, 0 to 2, so reordering the entries would change
    // what monitor() means. Off and on share the letter M and differ by colour and word.
    auto *monitor = new StepSwitch(
        {{QStringLiteral("M"), QStringLiteral("off"), dark, QColor(0x90, 0x90, 0x90)},
         {QStringLiteral("M"), QStringLiteral("on"), QColor(0x2E, 0x8B, 0x57), Qt::white},
         {QStringLiteral("A"), QStringLiteral("automatic"), QColor(0xD0, 0x90, 0x00), Qt::black}},
        parent);
    monitor->setObjectName(indexed("chMonitor", track));
    monitor->resize(monitorSize);
    monitor->setToolTip(QStringLiteral("Track Input Monitor"));
    return monitor;
}

// Handles only the enabling half of a cell. Keep leaves the control as it is, and the cell's value
// is left for applyState to set.
void use(QWidget *control, const TrackState::Cell &cell)
{
    if (cell.use != TrackState::Keep) {
        control->setEnabled(cell.use == TrackState::Enable);
    }
}

} // namespace

TrackColumn::TrackColumn(int track, const ZImageList &selectors, QWidget *parent)
    : QWidget(parent)
    , m_track(track)
{
    setObjectName(indexed("TrackColumn", track));
    setAccessibleName(QStringLiteral("Track ") + QString::number(track));
    setAcceptDrops(true);
    m_numberTop = makeTrackNumber(this, "lChannelNoTop", track, numberTopPlace);
    m_number = makeTrackNumber(this, "lChannelNo", track, numberPlace);

    // The four numbers pick the pictures for on, off, pressed and grayed. The playback selector
    // below has its own first three and shares the grayed one, 7.
    m_record = ShellControls::makeSwitch(this, indexed("chRecord", track), selectors, 4, 2, 6, 7);
    m_record->move(0, recordTop);
    m_record->setToolTip(QStringLiteral("Track Record Selector"));
    connect(m_record, &ZTwoWaySwitch::clicked, this, &TrackColumn::recordClicked);

    m_monitor = makeMonitor(this, track);
    connect(m_monitor, &StepSwitch::clicked, this, &TrackColumn::monitorClicked);

    m_playback
        = ShellControls::makeSwitch(this, indexed("chPlayback", track), selectors, 3, 1, 5, 7);
    m_playback->move(0, playbackTop);
    m_playback->setToolTip(QStringLiteral("Track Playback Selector"));
    connect(m_playback, &ZTwoWaySwitch::clicked, this, &TrackColumn::playbackClicked);

    m_pan = makeSlider(this, indexed("ChannelPan", track), SpokenSlider::Reading::Pan,
                       Qt::Horizontal, -32, 32, 5, panPlace);
    m_pan->setToolTip(QStringLiteral("Track Stereo Playback Pan"));
    // valueChanged also fires when the program sets the slider, so the flag is what tells the
    // user's moves apart. The connection is made after makeSlider has set the range, so that setup
    // is not reported either.
    connect(m_pan, &QSlider::valueChanged, this, [this](int value) {
        if (!m_programSets) {
            emit panMoved(value);
        }
    });

    m_meter = makeMeter(this, track);

    // 0 at the top is full level: the fader reads like a desk's, and the keys move it the way
    // they point.
    m_volume = makeSlider(this, indexed("ChannelVolume", track), SpokenSlider::Reading::Fader,
                          Qt::Vertical, 0, 256, 16, faderPlace);
    // A vertical QSlider has its minimum at the bottom. Inverting the appearance puts 0 at the
    // top, and inverting the controls makes the Up key subtract, for example from 64 to 63.
    m_volume->setInvertedAppearance(true);
    m_volume->setInvertedControls(true);
    m_volume->setToolTip(QStringLiteral("Track Playback Volume Fader"));
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (!m_programSets) {
            emit faderMoved(value);
        }
    });

    // The casts give the list one element type, which the loop needs. The two track numbers are
    // not watched, so they never cause pointerOver.
    for (QWidget *control : {static_cast<QWidget *>(m_record), static_cast<QWidget *>(m_monitor),
                             static_cast<QWidget *>(m_playback), static_cast<QWidget *>(m_pan),
                             static_cast<QWidget *>(m_meter), static_cast<QWidget *>(m_volume)}) {
        watch(control);
    }
    // centreControls reads the column's width, so the resize must come first.
    resize(naturalWidth(), Height);
    centreControls();
}

int TrackColumn::naturalWidth() const
{
    // With the pan at its design width of 49 this is 51.
    return m_pan->width() + 2;
}

int TrackColumn::recordSelector() const
{
    return m_record->value();
}

void TrackColumn::setRecordSelector(int value)
{
    // No quietly() is needed here: the column connects only to the switch's clicked signal, not to
    // a change of value. The playback and monitor setters work the same way.
    m_record->setValue(value);
}

int TrackColumn::playbackSelector() const
{
    return m_playback->value();
}

void TrackColumn::setPlaybackSelector(int value)
{
    m_playback->setValue(value);
}

int TrackColumn::monitor() const
{
    return m_monitor->value();
}

void TrackColumn::setMonitor(int value)
{
    m_monitor->setValue(value);
}

int TrackColumn::volume() const
{
    return m_volume->value();
}

void TrackColumn::setVolume(int value)
{
    quietly([this, value] { m_volume->setValue(value); });
}

int TrackColumn::pan() const
{
    return m_pan->value();
}

void TrackColumn::setPan(int value)
{
    quietly([this, value] { m_pan->setValue(value); });
}

// Puts back the earlier flag instead of clearing it, so a nested call does not end the silence of
// the outer one. It works because the slider emits valueChanged before setValue returns, while the
// flag is still up.
template<typename Set> void TrackColumn::quietly(Set set)
{
    const bool before = m_programSets;
    m_programSets = true;
    set();
    m_programSets = before;
}

void TrackColumn::applyState(const TrackState &state)
{
    use(m_record, state.recordSelector);
    use(m_playback, state.playbackSelector);
    use(m_volume, state.fader);
    use(m_pan, state.pan);
    use(m_monitor, state.monitor);
    // This asks whether a value is present, not whether it is non-zero, so a cell holding 0 does
    // switch the monitor off. Enabling and value are independent: a Keep cell with a value still
    // sets it, and an Enable cell without one leaves the value alone.
    if (state.monitor.value) {
        setMonitor(*state.monitor.value);
    }
    if (state.recordSelector.value) {
        setRecordSelector(*state.recordSelector.value);
    }
    if (state.playbackSelector.value) {
        setPlaybackSelector(*state.playbackSelector.value);
    }
    if (state.fader.value) {
        setVolume(*state.fader.value);
    }
    if (state.pan.value) {
        setPan(*state.pan.value);
    }
    if (state.meter.value) {
        m_meter->setValue(*state.meter.value);
    }
    use(m_meter, state.meter);
    use(m_numberTop, state.numbers);
    use(m_number, state.numbers);
}

// Each control is centred in the column; the tops stay.
void TrackColumn::centreControls()
{
    for (QWidget *control : {static_cast<QWidget *>(m_numberTop), static_cast<QWidget *>(m_record),
                             static_cast<QWidget *>(m_playback), static_cast<QWidget *>(m_pan),
                             static_cast<QWidget *>(m_meter), static_cast<QWidget *>(m_volume),
                             static_cast<QWidget *>(m_number)}) {
        // In a column 51 wide, a fader 41 wide goes to (51 - 41) / 2 + 1 = 6.
        control->move((width() - control->width()) / 2 + 1, control->y());
    }
    // Placed after the loop because it hangs on the record selector's final position.
    // QRect::right() is the last pixel inside, hence the 1 before the gap: a right edge of 35 puts
    // the monitor at 37.
    m_monitor->move(m_record->geometry().right() + 1 + monitorGap, recordTop);
}

void TrackColumn::watch(QWidget *control)
{
    // Without tracking, a widget gets mouse moves only while a button is held, and pointerOver
    // would miss plain hovering.
    control->setMouseTracking(true);
    control->installEventFilter(this);
}

bool TrackColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The focus events go to the controls, not to the column, so the column must ask for its
        // own repaint to draw or remove the frame.
        update();
    }
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        emit pointerOver(watched->objectName().section(QLatin1Char('_'), 0, 0));
    }
    // The events are only observed: the base class returns false, so they still reach the control.
    return QWidget::eventFilter(watched, event);
}

// The column the keyboard is in is framed, so the track can be told at a glance.
void TrackColumn::paintEvent(QPaintEvent *)
{
    // focusWidget() keeps naming the child that last had the focus even after it has moved
    // elsewhere, so hasFocus() must confirm it. Otherwise several columns could be framed at once.
    const QWidget *focused = focusWidget();
    if (focused != nullptr && focused->hasFocus()) {
        QPainter painter(this);
        FocusRing::paint(painter, rect());
    }
}
