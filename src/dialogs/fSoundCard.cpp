/*
 * Builds the sound card dialog: a picture and introduction, a tab strip with a device page and a
 * formats page, and the calibration row and Done button below. Positions are fixed and given in
 * twips, and the text is kept at one small font size to fit them. The constructor makes the
 * controls, connects them, and only then fills them from the application state, because the
 * filling writes into the lists and labels. A first device check leaves its results in that state,
 * and the status labels are written from there.
 */
#include "dialogs/fSoundCard.h"

#include "dialogs/DialogLayout.h"
#include "dialogs/fSoundCardFormats.h"
#include "settings/AppState.h"
#include "util/OvGen.h"
#include "util/Twips.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTreeWidget>

namespace {

// Both sizes are in twips, 1440 to the inch; at 96 pixels an inch 15 twips make one pixel, so 5955
// becomes 397.
constexpr int windowWidth = 5955;
// Room under the buttons for the monitoring round trip.
constexpr int windowHeight = 7095;
const QString countTip = QStringLiteral("As configured via operating system");

// A picture drawn to fill its frame, whatever its own proportions.
class StretchedPicture : public QFrame
{
public:
    StretchedPicture(const QString &fileName, QWidget *parent)
        : QFrame(parent)
        , m_renderer(fileName)
    {
        setFrameShape(QFrame::Box);
        setLineWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        // Rendering into a rectangle scales the drawing to it in both directions; contentsRect()
        // leaves out the frame line, so the box painted above stays visible.
        m_renderer.render(&painter, QRectF(contentsRect()));
    }

private:
    QSvgRenderer m_renderer;
};

QLabel *label(QWidget *parent, const QString &text, int left, int top, int width, int height)
{
    auto *result = new QLabel(text, parent);
    place(result, left, top, width, height);
    return result;
}

QLabel *countLabel(QWidget *parent, const char *name, int top)
{
    auto *count = named(new QLabel(parent), name);
    count->setToolTip(countTip);
    count->setFrameShape(QFrame::Box);
    // A label does not paint its own background by default, so without this the white set below
    // would not show.
    count->setAutoFillBackground(true);
    QPalette palette = count->palette();
    palette.setColor(QPalette::Window, Qt::white);
    count->setPalette(palette);
    place(count, 2430, top, 615, 285);
    return count;
}

QComboBox *deviceList(QWidget *parent, const char *name, const QString &toolTip, int top)
{
    auto *list = named(new QComboBox(parent), name);
    list->setToolTip(toolTip);
    place(list, 360, top, 4800, 315);
    return list;
}

QLabel *statusLabel(QWidget *parent, const char *name, int top)
{
    auto *status = named(new QLabel(parent), name);
    QFont font = status->font();
    font.setBold(true);
    status->setFont(font);
    place(status, 3500, top, 1395, 255);
    return status;
}

} // namespace

fSoundCard::fSoundCard(AppState &state, SettingsStore &settings, EngineHost &host,
                       WaveService *waveService,
                       std::function<void()> soundCardFunctionControlsEnable, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_settings(settings)
    , m_host(host)
    , m_waveService(waveService)
    , m_soundCardFunctionControlsEnable(std::move(soundCardFunctionControlsEnable))
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsSize(windowWidth, windowHeight, this));
    OvGen::CentreForm(this);
    setWindowTitle(dialogTitle(QStringLiteral(" - Sound Card Setup")));
    // The twips of the layout were measured for small 8-point dialog text.
    setFont(QFont(QStringLiteral("Liberation Sans"), 8));

    // The font must be set by now: the height of the tab strip is taken from its size hint while
    // the controls are made.
    createControls();
    connectControls();

    lNoOfInputWaveDevices->setText(QString::number(m_state.WaveInDeviceCount));
    lNoOfOutputWaveDevices->setText(QString::number(m_state.WaveOutDeviceCount));
    fillDeviceLists();
    // With no progress object this check leaves the bar alone. It must come before
    // ShowDeviceStatus, which reads its results from the state.
    checkDevices(nullptr);
    ShowDeviceStatus();
    // The handlers have already done this if fillDeviceLists selected anything; when neither
    // stored id names a device, this call is what fills the labels.
    showCalibration();
    BuildFormatTree(Capabilities, m_state);
    // The strip made its first tab current before its signal was connected, so the first page is
    // set up by hand; this also disables the page that is parked out of sight.
    showPage(0);
}

fSoundCard::~fSoundCard() = default;

// Siblings made later lie on top, so the order matters: the panel first, then the tab strip, then
// the two pages over the panel. Each widget has the dialog or one of its children as parent and is
// deleted with it.
void fSoundCard::createControls()
{
    place(new StretchedPicture(QStringLiteral(":/pictures/soundcard.svg"), this), 210, 180, 555,
          645);
    auto *intro = named(
        new QLabel(QStringLiteral("Select the input and output waveform devices you wish to use "
                                  "with Tamrix. Either select a specific device, or select the "
                                  "WAVE_MAPPER item to use the system preferred default device "
                                  "(recommended)."),
                   this),
        "Label3");
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(intro, 1080, 180, 4395, 825);

    auto *tabBody = new QFrame(this);
    tabBody->setFrameShape(QFrame::StyledPanel);
    tabBody->setFrameShadow(QFrame::Raised);
    TabStrip1 = named(new QTabBar(this), "TabStrip1");
    TabStrip1->setDrawBase(false);
    TabStrip1->setExpanding(false);
    TabStrip1->addTab(QStringLiteral("Select wave devices"));
    TabStrip1->setTabData(0, QStringLiteral("SelectWaveDevices"));
    TabStrip1->addTab(QStringLiteral("Supported Formats"));
    const int tabHeight = TabStrip1->sizeHint().height();
    const int left = twipsToPixels(180, this);
    const int top = twipsToPixels(1110, this);
    TabStrip1->setGeometry(left, top, twipsToPixels(5595, this), tabHeight);
    // The panel starts one pixel up, under the strip's lower edge, and is one pixel taller to make
    // up for it, so both together fill 4785 twips. With a strip of 24 pixels and 15 twips to the
    // pixel: top 74, panel from 97, height 319 - 24 + 1 = 296, bottom 393 = 74 + 319.
    tabBody->setGeometry(left, top + tabHeight - 1, twipsToPixels(5595, this),
                         twipsToPixels(4785, this) - tabHeight + 1);

    for (int page = 0; page < 2; ++page) {
        picOptions[page] = new QWidget(this);
        picOptions[page]->setObjectName(QStringLiteral("picOptions%1").arg(page));
        place(picOptions[page], page == 0 ? 270 : -20000, 1590, 5385, 4140);
    }
    createDevicePage(picOptions[0]);
    createFormatsPage(picOptions[1]);

    cCalibrate = named(new QPushButton(QStringLiteral("Calibrate"), this), "cCalibrate");
    cCalibrate->setToolTip(QStringLiteral("Measure the delay from the output back to the input "
                                          "through a loopback cable or monitor"));
    place(cCalibrate, 180, 6060, 1095, 335);
    // Two lines: the delay in frames and milliseconds with its rate is wider than the room
    // between the buttons.
    lCalibration = named(new QLabel(this), "lCalibration");
    lCalibration->setWordWrap(true);
    lCalibration->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(lCalibration, 1380, 5985, 3060, 540);
    lRoundTrip = named(new QLabel(this), "lRoundTrip");
    lRoundTrip->setWordWrap(true);
    place(lRoundTrip, 180, 6480, 5595, 510);

    cmdOK = named(new QPushButton(QStringLiteral("Done"), this), "cmdOK");
    // Enter presses Done unless another button has the focus.
    cmdOK->setDefault(true);
    place(cmdOK, 4530, 6060, 1095, 335);
}

// Positions count from the page's corner, so the contents follow when showPage shifts the page.
void fSoundCard::createDevicePage(QWidget *page)
{
    label(page, QStringLiteral("No of input wave devices"), 180, 150, 2025, 285);
    lNoOfInputWaveDevices = countLabel(page, "lNoOfInputWaveDevices", 120);
    label(page, QStringLiteral("No of output wave devices"), 180, 510, 2025, 285);
    lNoOfOutputWaveDevices = countLabel(page, "lNoOfOutputWaveDevices", 510);

    label(page, QStringLiteral("Input Wave Device(s)"), 180, 870, 1695, 225);
    cWaveInList = deviceList(page, "cWaveInList",
                             QStringLiteral("Wave device to use for input (recording)"), 1140);
    label(page, QStringLiteral("Output Wave Device(s)"), 180, 1560, 1695, 225);
    cWaveOutList = deviceList(page, "cWaveOutList",
                              QStringLiteral("Wave device to use for output (playback)"), 1830);

    createStatusFrame(page);
}

void fSoundCard::createStatusFrame(QWidget *page)
{
    auto *frame = named(new QGroupBox(QStringLiteral("Sound Card Status"), page), "Frame1");
    place(frame, 120, 2340, 5145, 1695);
    label(frame, QStringLiteral("Input from Soundcard (Record)"), 120, 330, 3375, 255);
    label(frame, QStringLiteral("Output to Soundcard (Playback)"), 120, 615, 3375, 255);
    label(frame, QStringLiteral("Simultaneous Record/Playback (Full Duplex)"), 120, 900, 3375, 255);
    lInputStatus = statusLabel(frame, "lInputStatus", 330);
    lOutputStatus = statusLabel(frame, "lOutputStatus", 615);
    lFullDuplexStatus = statusLabel(frame, "lFullDuplexStatus", 900);

    ProgressBar1 = named(new QProgressBar(frame), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    place(ProgressBar1, 180, 1260, 2955, 315);

    Command1 = named(new QPushButton(QStringLiteral("Check Sound Setup"), frame), "Command1");
    Command1->setToolTip(QStringLiteral("Verify selected devices for correct operation"));
    place(Command1, 3360, 1260, 1605, 300);
}

void fSoundCard::createFormatsPage(QWidget *page)
{
    Capabilities = named(new QTreeWidget(page), "Capabilities");
    Capabilities->setHeaderHidden(true);
    Capabilities->setColumnCount(1);
    place(Capabilities, 120, 150, 5175, 3885);
}

void fSoundCard::connectControls()
{
    // A pick from a list is the user's; the selections made while filling call the handlers
    // themselves.
    connect(cWaveInList, &QComboBox::activated, this, &fSoundCard::waveInChosen);
    connect(cWaveOutList, &QComboBox::activated, this, &fSoundCard::waveOutChosen);
    connect(TabStrip1, &QTabBar::currentChanged, this, &fSoundCard::showPage);
    connect(Command1, &QPushButton::clicked, this, &fSoundCard::checkSoundSetup);
    // accept() ends in the overridden done(), as Esc and the close box do through reject(), so the
    // final check runs whichever way the user closes.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cCalibrate, &QPushButton::clicked, this, &fSoundCard::calibrate);
}

// Brings one page into the frame and parks the other at -20000 twips, leaving its vertical
// position alone. A parked page is also disabled, because it still counts as visible and the Tab
// key could otherwise move the focus to controls nobody can see.
void fSoundCard::showPage(int page)
{
    for (int i = 0; i < 2; ++i) {
        const bool shown = i == page;
        picOptions[i]->move(twipsToPixels(shown ? 270 : -20000, this), picOptions[i]->y());
        picOptions[i]->setEnabled(shown);
    }
}
