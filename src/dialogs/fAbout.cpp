/*
 * Shows a modal about box whose texts are fixed apart from the name, version and comments, which
 * setProduct fills in after construction. ShowAboutApp splits the application's version and passes
 * the numbers to ShowAbout, which creates the dialog, fills it, runs it and discards it. The
 * constructor builds the header, the panels and the buttons in turn. After that m_panel is the
 * only state that changes: cNext_Click and cPrev_Click move it within its range, switch the
 * buttons at the ends, and call showPanel to bring the matching panel to view.
 */
#include "dialogs/fAbout.h"

#include "dialogs/DialogLayout.h"
#include "dialogs/fAboutLogo.h"
#include "util/OvGen.h"
#include "util/Twips.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Colours are the window's own: a pale blue ground, dark blue for the name.
const QColor background(0xCF, 0xE6, 0xF6);
const QColor nameColour(0x00, 0x00, 0x80);
const QColor panelColour(0xF4, 0xF9, 0xFD);

const QString thankYouText = QStringLiteral(
    "<p><b>Thank you for choosing Tamrix.</b></p>"
    "<p>We hope it earns a place in your home studio: catch an idea the moment it comes, build it "
    "up one or two tracks at a time while you listen to what is already there, and mix it down "
    "when it is ready. Enjoy making music!</p>");

const QString rightsText = QStringLiteral(
    "<p><b>Tamrix</b><br>Copyright &copy; the Tamrix authors. All rights reserved.</p>"
    "<p>This program is licensed to you, not sold. You may install it on the computers you use "
    "and run it for any purpose, private or commercial. You may not sell it, or hand on a changed "
    "copy as the authors' work, without their written permission.</p>"
    "<p>The recordings you make with Tamrix are your own work. You may use, copy, publish and sell "
    "them freely, without asking the authors or naming the program.</p>"
    "<p>Tamrix is provided \"as is\", without warranty of any kind, express or implied, including "
    "fitness for a particular purpose. The authors are not liable for lost recordings or any "
    "other damage that comes from using it. Keep copies of the recordings that matter to "
    "you.</p>");

// "Above" holds for this text because the version label belongs to the dialog and not to a panel,
// so it stays in view whichever panel is showing.
const QString reportText = QStringLiteral(
    "<p><b>Found a problem, or missing something?</b></p>"
    "<p>Please report it on the project's issue tracker. Say which version you use (it is shown "
    "above), what you did, what you expected and what happened instead.</p>"
    "<p>For trouble with sound, open the Sound card setup (the Sound button) and include which "
    "devices it lists and whether they are working.</p>");

// The label comes back empty: buildHeader gives only the legal notice its text, and setProduct
// fills the other three. Word wrap lets a long text run over several lines within the fixed box
// that place gives it.
QLabel *makeLabel(QWidget *parent, const QString &name, int pointSize, bool bold)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QFrame *makePanel(QWidget *parent, int index)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("pPanel_%1").arg(index));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    // A plain child frame does not paint its own ground, so without this the pale blue of the
    // dialog would show through. Base is set beside Window because the text browser of the rights
    // notice paints with Base and inherits this palette.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, panelColour);
    palette.setColor(QPalette::Base, panelColour);
    panel->setPalette(palette);
    // All panels get the same rectangle and lie on top of each other. It starts at 180 and ends at
    // 180 + 6795 = 6975, which leaves the same 180 free at the right of the 7155 wide form.
    place(panel, 180, 1980, 6795, 1920);
    return panel;
}

void fillWithText(QFrame *panel, const QString &html)
{
    auto *layout = new QVBoxLayout(panel);
    auto *text = new QLabel(html, panel);
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text);
}

// The rights notice scrolls in a read-only rich-text box of its own.
void fillWithRichTextBox(QFrame *panel, const QString &html)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *box = new QTextBrowser(panel);
    box->setObjectName(QStringLiteral("rtfRights"));
    box->setAccessibleName(QStringLiteral("Rights"));
    // The panel already draws a sunken frame, so a frame of the box's own would double it.
    box->setFrameShape(QFrame::NoFrame);
    box->setHtml(html);
    layout->addWidget(box);
}

// A missing part reads 0, and so does one that is not a whole number, since toInt returns 0 when
// it fails. "2.5" gives 2, 5 and 0; "1.2.3b" gives 1, 2 and 0. An empty version gives 0 for all
// three.
int versionPart(const QStringList &parts, int index)
{
    return index < parts.size() ? parts[index].toInt() : 0;
}

} // namespace

QString fAbout::productName()
{
    return applicationTitle();
}

QString fAbout::comments()
{
    return QStringLiteral("A multitrack digital sound recorder: up to eight tracks, recorded one "
                          "or two at a time, overdubbed and mixed down.");
}

QString fAbout::legalNotice()
{
    return QStringLiteral("Copyright \u00A9 the Tamrix authors. All rights reserved.");
}

fAbout::fAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fAbout"));
    setModal(true);
    setFixedSize(twipsToPixels(7155, this), twipsToPixels(4935, this));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);

    // The panels must exist before a button can be clicked, because the click handlers index
    // m_panels. The name, version and comments labels are still empty when the constructor ends,
    // so setProduct has to follow before the box is shown.
    buildHeader();
    buildPanels();
    buildButtons();
    OvGen::CentreForm(this);
}

fAbout::~fAbout() = default;

void fAbout::buildHeader()
{
    // Siblings stack in the order they are created, so Image3 is made first and Image1, made after
    // it, starts in front. Both get the same rectangle below, so the front one hides the other and
    // receives the clicks.
    m_image3 = new AboutLogo(QStringLiteral(":/pictures/about-logo-reverse.svg"), this);
    m_image3->setObjectName(QStringLiteral("Image3"));
    m_image1 = new AboutLogo(QStringLiteral(":/pictures/about-logo.svg"), this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    for (AboutLogo *logo : {m_image1, m_image3}) {
        place(logo, 180, 180, 1440, 1440);
    }
    // Turning the logo over: the one in front takes the click and sends the other forward.
    connect(m_image1, &AboutLogo::clicked, m_image3, &QWidget::raise);
    connect(m_image3, &AboutLogo::clicked, m_image1, &QWidget::raise);

    m_productName = makeLabel(this, QStringLiteral("lProductName"), 20, true);
    QPalette namePalette = m_productName->palette();
    namePalette.setColor(QPalette::WindowText, nameColour);
    m_productName->setPalette(namePalette);
    place(m_productName, 1800, 150, 5175, 540);

    m_version = makeLabel(this, QStringLiteral("lVersion"), 9, true);
    place(m_version, 1800, 720, 5175, 285);

    m_comments = makeLabel(this, QStringLiteral("lComments"), 9, false);
    place(m_comments, 1800, 1035, 5175, 600);

    m_legal = makeLabel(this, QStringLiteral("lLegal"), 8, false);
    m_legal->setText(legalNotice());
    place(m_legal, 1800, 1650, 5175, 285);
}

void fAbout::buildPanels()
{
    for (int i = 0; i < PanelCount; ++i) {
        m_panels[static_cast<size_t>(i)] = makePanel(this, i);
    }
    fillWithText(m_panels[0], thankYouText);
    fillWithRichTextBox(m_panels[1], rightsText);
    fillWithText(m_panels[2], reportText);
    // Hides the panels that are not in front before the dialog is first shown; children not hidden
    // explicitly would all appear along with it.
    showPanel();
}

void fAbout::buildButtons()
{
    auto makeButton = [this](const QString &name, const QString &text, double left, double width) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
        // would then take Enter. With this off, Enter presses OK even while Prev or Next has the
        // focus; Space still presses the focused button.
        button->setAutoDefault(false);
        place(button, left, 4140, width, 375);
        return button;
    };
    m_prev = makeButton(QStringLiteral("cPrev"), QStringLiteral("Prev"), 180, 1095);
    // The box opens on panel 0, where there is nothing to go back to. cNext_Click enables the
    // button again.
    m_prev->setEnabled(false);
    m_next = makeButton(QStringLiteral("cNext"), QStringLiteral("Next"), 1395, 1095);
    m_sysInfo
        = makeButton(QStringLiteral("cmdSysInfo"), QStringLiteral("&System Info..."), 4125, 1635);
    m_ok = makeButton(QStringLiteral("Command1"), QStringLiteral("OK"), 5880, 1095);
    m_ok->setDefault(true);

    connect(m_prev, &QPushButton::clicked, this, &fAbout::cPrev_Click);
    connect(m_next, &QPushButton::clicked, this, &fAbout::cNext_Click);
    connect(m_sysInfo, &QPushButton::clicked, this, &fAbout::StartSysInfo);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

void fAbout::setProduct(const QString &productName, int major, int minor, int revision,
                        const QString &comments)
{
    // Each arg call replaces the lowest marker left, so 1, 1 and 103 make "1.1.103". The caption
    // and the version label share this string and cannot disagree.
    const QString version = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
    setWindowTitle(QStringLiteral("About ") + productName + QStringLiteral(" Ver ") + version);
    m_productName->setText(productName);
    m_version->setText(QStringLiteral(" Version ") + version);
    m_comments->setText(comments);
}

void fAbout::cNext_Click()
{
    // The slot is public and can be called without the button, so the range is checked here as
    // well as by disabling the button. With three panels, a step from 1 to 2 disables Next, and a
    // further call leaves m_panel at 2.
    if (m_panel >= PanelCount - 1) {
        return;
    }
    ++m_panel;
    if (m_panel == PanelCount - 1) {
        m_next->setEnabled(false);
    }
    m_prev->setEnabled(true);
    showPanel();
}

void fAbout::cPrev_Click()
{
    if (m_panel <= 0) {
        return;
    }
    --m_panel;
    if (m_panel == 0) {
        m_prev->setEnabled(false);
    }
    // Any step back leaves at least one panel ahead, so Next is enabled without a test.
    m_next->setEnabled(true);
    showPanel();
}

// Only the panel in front is shown: the keyboard and a screen reader do not reach the ones
// behind it.
void fAbout::showPanel()
{
    for (int i = 0; i < PanelCount; ++i) {
        m_panels[static_cast<size_t>(i)]->setVisible(i == m_panel);
    }
    m_panels[static_cast<size_t>(m_panel)]->raise();
}

void fAbout::StartSysInfo()
{
    QMessageBox::information(this, applicationTitle(),
                             QStringLiteral("System Information Is Unavailable At This Time"),
                             QMessageBox::Ok);
}

void fAbout::ShowAbout(QWidget *parent, const QString &productName, int major, int minor,
                       int revision, const QString &comments)
{
    {
        // The inner block destroys the dialog before processEvents runs, so the pending events are
        // handled with the box already gone.
        fAbout about(parent);
        about.setProduct(productName, major, minor, revision, comments);
        about.exec();
    }
    QCoreApplication::processEvents();
}

void fAbout::ShowAboutApp(QWidget *parent, const QCoreApplication &app)
{
    const QStringList parts = app.applicationVersion().split(QLatin1Char('.'));
    ShowAbout(parent, productName(), versionPart(parts, 0), versionPart(parts, 1),
              versionPart(parts, 2), comments());
}
