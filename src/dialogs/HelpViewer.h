#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QTextBrowser;

// The help window: an HTML document in a browser of our own, with Back, Forward and Contents
// buttons. It deletes itself when closed; give it the main window as parent so that it closes
// with the program.
class HelpViewer : public QWidget
{
    Q_OBJECT

public:
    // The help document shipped inside the program.
    static QString builtInDocument() { return QStringLiteral(":/htmlhelp/Tamrix.htm"); }
    // Where the help document is read from: "htmlhelp/Tamrix.htm" in the program's directory
    // when that file exists, so that a document installed beside the program wins and can be
    // updated on its own; otherwise the one built into the program.
    static QString documentPath(const QString &programDirectory);
    // The same for the running program's directory.
    static QString documentPath();

    explicit HelpViewer(QWidget *parent = nullptr);
    ~HelpViewer() override;

    // Shows the document at `path` (a file, or a ":/" resource). A document that cannot be found
    // gives a page that says so and names the path.
    void showDocument(const QString &path);
    bool documentFound() const { return m_found; }

    QTextBrowser *browser() const { return m_browser; }

private:
    QSize fittedSize(QSize wanted) const;
    QTextBrowser *m_browser;
    QPushButton *m_back;
    QPushButton *m_forward;
    QPushButton *m_contents;
    bool m_found = false;
};

// The main window's Help command. One viewer at a time: a second Help shows the contents again in
// the viewer that is still open and brings it forward.
class HelpCommand
{
public:
    // Makes a viewer for the main window; may throw or return null when none can be made.
    using Factory = std::function<HelpViewer *(QWidget *mainWindow)>;

    explicit HelpCommand(Factory create = {});

    // Shows the help document. When no viewer can be created the user is told, with the message
    // box "Unexpected error trying to load the Ov Help Browser.", and null is returned.
    HelpViewer *Help(QWidget *mainWindow);

    // The viewer last created, while it is open.
    HelpViewer *viewer() const { return m_viewer; }

private:
    HelpViewer *createViewer(QWidget *mainWindow);

    Factory m_create;
    QPointer<HelpViewer> m_viewer;
};
