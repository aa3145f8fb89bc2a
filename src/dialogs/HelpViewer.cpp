/*
 * Opens the program's help in a window of its own and keeps that window for later requests.
 * HelpCommand::Help() obtains a viewer through its factory if it has none, passes it the path
 * chosen by documentPath(), then brings it to the front. showDocument() loads the file or, when it
 * is missing, an explanatory page, so a missing document still gives a usable window. Only a
 * failure to create the viewer ends in a message box.
 */
#include "dialogs/HelpViewer.h"

#include "dialogs/DialogLayout.h"
#include "util/OvGen.h"
#include "util/Twips.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QUrl documentUrl(const QString &path)
{
    // A resource path needs the qrc scheme to become a URL: ":/help/a.htm" turns into
    // "qrc:/help/a.htm".
    if (path.startsWith(QLatin1String(":/"))) {
        return QUrl(QStringLiteral("qrc") + path);
    }
    return QUrl::fromLocalFile(path);
}

QString missingDocumentPage(const QString &path)
{
    // The path is escaped because a folder name may hold characters such as "&", which would
    // otherwise be read as HTML.
    return QStringLiteral("<h2>Help is not available</h2>"
                          "<p>The help document could not be found at %1.</p>"
                          "<p>It is normally part of the program. Installing Tamrix again puts "
                          "it back.</p>")
        .arg(path.toHtmlEscaped());
}

} // namespace

QString HelpViewer::documentPath(const QString &programDirectory)
{
    // A document in the program's directory takes precedence over the built-in one. isFile() also
    // rejects a directory of that name.
    const QString beside
        = OvGen::PathSlash(programDirectory) + QStringLiteral("htmlhelp/Tamrix.htm");
    return QFileInfo(beside).isFile() ? beside : builtInDocument();
}

QString HelpViewer::documentPath()
{
    return documentPath(QCoreApplication::applicationDirPath());
}

HelpViewer::HelpViewer(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new QTextBrowser(this))
    , m_back(new QPushButton(QStringLiteral("Back"), this))
    , m_forward(new QPushButton(QStringLiteral("Forward"), this))
    , m_contents(new QPushButton(QStringLiteral("Contents"), this))
{
    setObjectName(QStringLiteral("HelpViewer"));
    // Closing destroys the viewer, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(dialogTitle(QStringLiteral(" - Help")));
    resize(fittedSize(twipsSize(9600, 8400, this)));

    m_browser->setObjectName(QStringLiteral("browser"));
    m_browser->setAccessibleName(QStringLiteral("Help document"));
    m_browser->setOpenLinks(true);
    // Links to outside addresses are not handed to the desktop's web browser.
    m_browser->setOpenExternalLinks(false);
    // There is no history yet; the availability signals connected below switch these two buttons
    // from here on.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);

    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    // home() goes to the first document the browser loaded.
    connect(m_contents, &QPushButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    OvGen::CentreForm(this);
}

HelpViewer::~HelpViewer() = default;

// The window with its frame on the screen it opens on, however small (an 800 by 600 screen with
// a panel), at the size it was drawn for where that fits.
QSize HelpViewer::fittedSize(QSize wanted) const
{
    const QScreen *shown = screen();
    if (shown == nullptr) {
        return wanted;
    }
    // The frame is not known before the window is shown: a title bar and borders are allowed for.
    constexpr QSize frame(16, 48);
    // Width and height are limited separately: 640 by 560 wanted on 800 by 560 available gives 640
    // by 512.
    return wanted.boundedTo(shown->availableGeometry().size() - frame);
}

void HelpViewer::showDocument(const QString &path)
{
    // QFileInfo understands ":/" resource paths too, so one test covers both kinds of document.
    m_found = QFileInfo(path).isFile();
    if (!m_found) {
        m_browser->setHtml(missingDocumentPage(path));
        m_contents->setEnabled(false);
        return;
    }
    m_contents->setEnabled(true);
    // The type is stated, so it does not depend on the file's suffix. On an open viewer this leads
    // back from wherever the user had browsed to.
    m_browser->setSource(documentUrl(path), QTextDocument::HtmlResource);
}

HelpCommand::HelpCommand(Factory create)
    : m_create(std::move(create))
{
    // An empty factory is replaced here, so createViewer() can call m_create without testing it.
    if (!m_create) {
        m_create = [](QWidget *mainWindow) { return new HelpViewer(mainWindow); };
    }
}

HelpViewer *HelpCommand::Help(QWidget *mainWindow)
{
    if (m_viewer == nullptr) {
        m_viewer = createViewer(mainWindow);
        // A factory that threw and one that returned null look the same here. m_viewer stays null,
        // so the next request tries again.
        if (m_viewer == nullptr) {
            QMessageBox::warning(mainWindow, applicationTitle(),
                                 QStringLiteral("Unexpected error trying to load the Ov Help "
                                                "Browser."),
                                 QMessageBox::Ok);
            return nullptr;
        }
    }
    m_viewer->showDocument(HelpViewer::documentPath());
    m_viewer->show();
    // show() does nothing for a window already visible, so one hidden behind others has to be
    // raised and activated as well.
    m_viewer->raise();
    m_viewer->activateWindow();
    return m_viewer;
}

HelpViewer *HelpCommand::createViewer(QWidget *mainWindow)
{
    try {
        return m_create(mainWindow);
    } catch (...) {
        // Whatever went wrong, the user gets the one message and the main window carries on.
        return nullptr;
    }
}
