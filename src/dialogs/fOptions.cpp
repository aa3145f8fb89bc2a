/*
 * Builds the options window in code: a tab strip, a frame behind it, three pages laid over one
 * another and the closing button, with positions given in twips relative to each control's parent.
 * The constructor first creates all controls, then connects them, and only then loads the stored
 * values into them and works out the buffer figures. Small helpers give the lists, labels and
 * buttons their common look, and the members set here are what the load functions and change
 * handlers work on.
 */
#include "dialogs/fOptions.h"

#include "dialogs/DialogLayout.h"
#include "dialogs/fNewFileLists.h"
#include "util/OvGen.h"
#include "util/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

namespace {

// The window and its parts, in twips.
constexpr int windowWidth = 6150;
constexpr int windowHeight = 6000;
// A page spans 210 to 5940 across and 600 to 5250 down, which keeps it inside the tab frame ending
// at 6030 and 5340. showPage in fOptionsHandlers.cpp moves pages back to a pageLeft of its own, so
// the two values must change together.
constexpr int pageLeft = 210;
constexpr int pageTop = 600;
constexpr int pageWidth = 5730;
constexpr int pageHeight = 4650;
constexpr int authorMaxLength = 255;

const QString defaultsNote = QStringLiteral(
    "Whenever you create a new file, this will be the default value which appears. You can still "
    "override it if you want.");
const QString setDefaultsTip = QStringLiteral("Resets all values to system defaults");

QLabel *wrappedLabel(QWidget *parent, const QString &text, const char *name)
{
    auto *label = named(new QLabel(text, parent), name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QComboBox *list(QWidget *parent, const char *name, const QString &toolTip)
{
    auto *combo = named(new QComboBox(parent), name);
    combo->setToolTip(toolTip);
    return combo;
}

// A list that also takes typed text, which counts for nothing: only picking an item from the list
// is a choice. The combo box would make one of text that matches an item when editing finishes,
// and of a completion; both are taken away, Enter adds nothing, and once editing finishes the box
// shows the chosen item again, so it never shows a value that is not the stored one.
QComboBox *typingList(QWidget *parent, const char *name, const QString &toolTip)
{
    QComboBox *combo = list(parent, name, toolTip);
    // Has to come first: a combo box has no line edit until it is editable, and becoming editable
    // installs the completer that is removed below.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    QLineEdit *box = combo->lineEdit();
    // Drops every connection from this signal to the combo box, its internal one included. It must
    // stay ahead of the connect below, which also has the combo box as receiver and would be
    // dropped with the rest.
    QObject::disconnect(box, SIGNAL(editingFinished()), combo, nullptr);
    // With nothing selected the index is -1 and its item text is empty, so typed text is wiped.
    QObject::connect(box, &QLineEdit::editingFinished, combo,
                     [combo] { combo->setEditText(combo->itemText(combo->currentIndex())); });
    return combo;
}

QPushButton *setDefaultsButton(QWidget *page, const char *name)
{
    auto *button = named(new QPushButton(QStringLiteral("Set Defaults"), page), name);
    button->setToolTip(setDefaultsTip);
    // The same spot on each page; it ends at 4545, just inside the page height of 4650.
    place(button, 120, 4170, 1455, 375);
    return button;
}

// A caption to the left of a Performance control, on the same row.
void rowCaption(QWidget *parent, const QString &text, int top)
{
    // Ends at 2280, short of the controls, which start at 2400.
    place(new QLabel(text, parent), 180, top + 30, 2100, 285);
}

QLabel *figure(QWidget *parent, const char *name, const QString &toolTip, int top)
{
    auto *label = named(new QLabel(parent), name);
    label->setToolTip(toolTip);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    place(label, 2400, top, 1095, 315);
    return label;
}

} // namespace

fOptions::fOptions(SettingsStore &settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setWindowTitle(dialogTitle(QStringLiteral(" - Options")));
    // The twips of the layout were measured for small 8-point dialog text.
    setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsSize(windowWidth, windowHeight, this));
    OvGen::CentreForm(this);

    // watchKeys puts its filter on the children that exist when it runs, so a control created
    // after it would not pass Ctrl+Tab on to the dialog.
    createControls();
    connectControls();
    watchKeys();

    // Must precede LoadDefaultsPage, which leaves the item selected by this filling in place when
    // the stored count is not in the list.
    FillTrackCountList(cNoOfTracks);
    LoadGeneralPage();
    LoadDefaultsPage();
    LoadPerformancePage();
    // Needs both pages loaded: the sample rate comes from Defaults, the duration and buffer count
    // from Performance.
    ShowBufferFigures();
    // All three pages still lie enabled on the same spot. The tab strip already stands at its
    // first tab and will not signal a change, so the other two have to be moved away by this call.
    showPage(General);
}

void fOptions::createControls()
{
    // Created before the tab strip and the pages, because later siblings are stacked above earlier
    // ones and the frame has to stay behind them.
    tabBody = new QFrame(this);
    tabBody->setFrameShape(QFrame::StyledPanel);
    tabBody->setFrameShadow(QFrame::Raised);

    tbsOptions = named(new QTabBar(this), "tbsOptions");
    tbsOptions->setDrawBase(false);
    tbsOptions->setExpanding(false);
    const char *captions[] = {"General", "Defaults", "Performance"};
    // The tab index doubles as the Page value and the index into pages, so the captions must keep
    // the order of the enum.
    for (int tab = 0; tab < 3; ++tab) {
        tbsOptions->addTab(QString::fromLatin1(captions[tab]));
        tbsOptions->setTabToolTip(tab, QStringLiteral("Set Options for Group %1").arg(tab + 1));
    }
    const int tabHeight = tbsOptions->sizeHint().height();
    tbsOptions->setGeometry(twipsToPixels(120, this), twipsToPixels(120, this),
                            twipsToPixels(5910, this), tabHeight);
    // The frame starts one pixel up under the tabs, and its height gives back what the tabs take,
    // so its bottom stays at 5340 twips. At 15 twips to the pixel and tabs 25 pixels high, the top
    // is 8 + 25 - 1 = 32, the height 348 - 25 + 1 = 324 and the bottom 356.
    tabBody->setGeometry(twipsToPixels(120, this), twipsToPixels(120, this) + tabHeight - 1,
                         twipsToPixels(5910, this),
                         twipsToPixels(5340 - 120, this) - tabHeight + 1);

    createGeneralPage(createPage(General));
    createDefaultsPage(createPage(Defaults));
    createPerformancePage(createPage(Performance));

    cmdOK = named(new QPushButton(QStringLiteral("Done"), this), "cmdOK");
    cmdOK->setDefault(true);
    place(cmdOK, 4845, 5475, 1095, 375);
}

QWidget *fOptions::createPage(int page)
{
    pages[page] = new QWidget(this);
    pages[page]->setObjectName(QStringLiteral("page%1").arg(page));
    place(pages[page], pageLeft, pageTop, pageWidth, pageHeight);
    return pages[page];
}

void fOptions::createGeneralPage(QWidget *page)
{
    auto *frame = new QGroupBox(QStringLiteral("Record Delay"), page);
    place(frame, 120, 120, 2400, 855);
    cRecordDelay = list(frame, "cRecordDelay", QStringLiteral("Recording delay in seconds"));
    // recordDelayChosen saves the item's text as it stands, so the items must stay bare numbers.
    cRecordDelay->addItems({"1", "2", "5", "10", "20", "30", "40", "60", "120", "240"});
    place(cRecordDelay, 240, 360, 1695, 315);

    Label3 = wrappedLabel(
        page,
        QStringLiteral("This is the number of seconds that will elapse between pressing the Record "
                       "or Edit buttons and the recording actually beginning. This is the \"rush "
                       "over and grab your guitar\" time interval."),
        "Label3");
    place(Label3, 120, 1140, 5490, 1200);
    createUndoBudget(page);

    cSetDefaultsGeneral = setDefaultsButton(page, "cSetDefaultsGeneral");
}

void fOptions::createDefaultsPage(QWidget *page)
{
    auto *tracks = new QGroupBox(QStringLiteral("No Of Tracks"), page);
    place(tracks, 120, 120, 5490, 1035);
    // Stays empty here; the constructor fills it once all controls exist.
    cNoOfTracks = list(tracks, "cNoOfTracks", QStringLiteral("Default number of tracks"));
    place(cNoOfTracks, 240, 360, 1215, 315);
    Label1 = wrappedLabel(tracks, defaultsNote, "Label1");
    place(Label1, 1620, 300, 3720, 660);

    auto *rate = new QGroupBox(QStringLiteral("Sample Rate"), page);
    place(rate, 120, 1275, 5490, 1035);
    cSampleRate
        = list(rate, "cSampleRate", QStringLiteral("Sample rate in hertz (Cycles per Second)"));
    QStringList rates = sampleRateItems();
    std::reverse(rates.begin(), rates.end()); // the highest first, as the dialog always had them
    cSampleRate->addItems(rates);
    place(cSampleRate, 240, 360, 1215, 315);
    Label2 = wrappedLabel(rate, defaultsNote, "Label2");
    place(Label2, 1620, 300, 3720, 660);

    auto *author = new QGroupBox(QStringLiteral("Author"), page);
    place(author, 120, 2430, 5490, 1500);
    tAuthor = named(new QLineEdit(author), "tAuthor");
    // The limit also cuts text set by the program, so a longer stored author shows only its first
    // 255 characters.
    tAuthor->setMaxLength(authorMaxLength);
    place(tAuthor, 240, 360, 5010, 315);
    Label5 = wrappedLabel(author, defaultsNote, "Label5");
    place(Label5, 240, 780, 5010, 600);

    cSetDefaultsDefaults = setDefaultsButton(page, "cSetDefaultsDefaults");
}

void fOptions::createPerformancePage(QWidget *page)
{
    fBuffers = new QGroupBox(QStringLiteral("Buffers"), page);
    place(fBuffers, 120, 120, 5490, 3930);
    Label4
        = wrappedLabel(fBuffers,
                       QStringLiteral("The following parameters control the size and blocking of "
                                      "memory / disk buffers used to hold sound samples in "
                                      "transit between disk storage and the sound card."),
                       "Label4");
    place(Label4, 180, 300, 5130, 780);

    rowCaption(fBuffers, QStringLiteral("Duration in secs"), 1140);
    // There is no validator, as timeSliceEdited judges the text after each key: on the way to
    // "0.5" the texts "0" and "0." are passed over, and the last key saves 0.5.
    tTimeSlice = named(new QLineEdit(fBuffers), "tTimeSlice");
    tTimeSlice->setToolTip(QStringLiteral("Number of seconds to buffer in memory"));
    place(tTimeSlice, 2400, 1140, 1095, 315);

    rowCaption(fBuffers, QStringLiteral("Number of Buffers"), 1560);
    cNoOfBuffers
        = typingList(fBuffers, "cNoOfBuffers", QStringLiteral("Total number of memory buffers"));
    // Only even counts are offered, so a block size of 2 divides each of them. Picking 12 gives
    // the block sizes 1, 2, 3, 4 and 6.
    for (int buffers = 2; buffers <= 32; buffers += 2) {
        cNoOfBuffers->addItem(QString::number(buffers));
    }
    place(cNoOfBuffers, 2400, 1560, 1095, 315);

    rowCaption(fBuffers, QStringLiteral("Block Size"), 1980);
    // Gets its items from FillBlockSizeList, at loading and again after each pick of a buffer
    // count, since they depend on that count.
    cBlockSize = typingList(fBuffers, "cBlockSize",
                            QStringLiteral("No. of logical buffers per physical buffer"));
    place(cBlockSize, 2400, 1980, 1095, 315);

    chWindowsFileBuffering
        = named(new QCheckBox(QStringLiteral("Use Windows file buffering?"), fBuffers),
                "chWindowsFileBuffering");
    place(chWindowsFileBuffering, 180, 2430, 3315, 315);

    rowCaption(fBuffers, QStringLiteral("Buffers per Second"), 2880);
    lBuffersPerSec = figure(fBuffers, "lBuffersPerSec",
                            QStringLiteral("Number of physical buffers per second"), 2880);

    rowCaption(fBuffers, QStringLiteral("Overall buffer size"), 3300);
    lOverallBufferSize = figure(fBuffers, "lOverallBufferSize",
                                QStringLiteral("Amount of memory used for buffers (Stereo - halve "
                                               "for mono)"),
                                3300);
    place(new QLabel(QStringLiteral("KBytes"), fBuffers), 3600, 3330, 900, 285);

    cSetDefaultsPerformance = setDefaultsButton(page, "cSetDefaultsPerformance");
}
