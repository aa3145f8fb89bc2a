/*
 * Exercises the help window at three levels: the text of the built-in document, a HelpViewer
 * showing a given path, and a HelpCommand that opens the viewer for a main window. The document
 * tests read the HTML as plain text and compare link targets with anchor names. The viewer tests
 * follow a path from documentPath through showDocument to the text browser. The command tests rely
 * on the Qt event loop, both to let a closed viewer be deleted and to answer a message box that
 * blocks its caller.
 */
#include "dialogs/HelpViewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// EXPECT is used because ASSERT cannot stand in a function that returns a value. If the document
// fails to open, the test goes on with what is left to read.
QString builtInText()
{
    QFile file(HelpViewer::builtInDocument());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// Collects the first capture group of each match. A set is enough because several links may share
// one target, and lookups by name are what the caller needs.
QSet<QString> captures(const QString &text, const QString &pattern)
{
    QSet<QString> found;
    auto matches = QRegularExpression(pattern).globalMatch(text);
    while (matches.hasNext()) {
        found.insert(matches.next().captured(1));
    }
    return found;
}

TEST(HelpDocument, EveryLinkLeadsToAPlaceInTheDocument)
{
    const QString text = builtInText();
    const QSet<QString> targets = captures(text, QStringLiteral("href=\"#([^\"]+)\""));
    const QSet<QString> anchors = captures(text, QStringLiteral("name=\"([^\"]+)\""));
    // Without this lower bound the loop below would pass on an empty text, since there would be no
    // target to check.
    ASSERT_GE(targets.size(), 15);
    for (const QString &target : targets) {
        EXPECT_TRUE(anchors.contains(target)) << target.toStdString();
    }
    // Only links inside the document: the viewer opens nothing outside it.
    EXPECT_EQ(captures(text, QStringLiteral("href=\"([^#][^\"]*)\"")), QSet<QString>());
    EXPECT_FALSE(text.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
}

TEST(HelpViewer, ShowsTheBuiltInDocumentAndFollowsItsLinks)
{
    HelpViewer viewer;
    viewer.showDocument(HelpViewer::builtInDocument());
    EXPECT_TRUE(viewer.documentFound());
    EXPECT_EQ(viewer.browser()->documentTitle(), QStringLiteral("Tamrix Help"));
    EXPECT_TRUE(viewer.browser()->toPlainText().contains(QStringLiteral("Overdubbing")));

    // Going to a fragment of the same document adds a history entry, so going back must return to
    // the address without a fragment.
    viewer.browser()->setSource(QUrl(QStringLiteral("qrc:/htmlhelp/Tamrix.htm#trouble")));
    EXPECT_TRUE(viewer.browser()->isBackwardAvailable());
    viewer.browser()->backward();
    EXPECT_EQ(viewer.browser()->source().fragment(), QString());
}

TEST(HelpViewer, ADocumentBesideTheProgramComesFirst)
{
    QTemporaryDir program;
    // The temporary folder is still empty here, so the lookup has to fall back to the built-in
    // document.
    EXPECT_EQ(HelpViewer::documentPath(program.path()), HelpViewer::builtInDocument());

    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("htmlhelp")));
    const QString beside = program.path() + QStringLiteral("/htmlhelp/Tamrix.htm");
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Local help</title></head><body>here</body></html>");
    // Closing flushes the text to disk before the viewer reads the file.
    file.close();
    EXPECT_EQ(HelpViewer::documentPath(program.path()), beside);
    // A trailing slash on the program folder must not end up doubled in the result.
    EXPECT_EQ(HelpViewer::documentPath(program.path() + QLatin1Char('/')), beside);

    HelpViewer viewer;
    viewer.showDocument(beside);
    EXPECT_EQ(viewer.browser()->documentTitle(), QStringLiteral("Local help"));
}

TEST(HelpViewer, AMissingDocumentIsNamed)
{
    HelpViewer viewer;
    viewer.showDocument(QStringLiteral("/nowhere/htmlhelp/Tamrix.htm"));
    EXPECT_FALSE(viewer.documentFound());
    EXPECT_TRUE(viewer.browser()->toPlainText().contains(
        QStringLiteral("could not be found at /nowhere/htmlhelp/Tamrix.htm")));
}

TEST(HelpCommand, OneViewerAtATime)
{
    QWidget mainWindow;
    HelpCommand command;
    // QPointer turns null when the viewer is destroyed, which is how the test sees the deletion
    // further down.
    QPointer<HelpViewer> first = command.Help(&mainWindow);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->documentFound());
    EXPECT_EQ(first->parentWidget(), &mainWindow);

    EXPECT_EQ(command.Help(&mainWindow), first.data());

    first->close();
    // Retries while events are processed, because the viewer need not be gone the moment close()
    // returns.
    QTRY_VERIFY(first.isNull());
    HelpViewer *second = command.Help(&mainWindow);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
}

TEST(HelpCommand, AViewerThatCannotBeCreatedIsReported)
{
    // Creation can fail by exception or by a null result, and both must end in the same message.
    const std::vector<std::pair<const char *, HelpCommand::Factory>> failures {
        {"throws", [](QWidget *) -> HelpViewer * { throw std::runtime_error("no viewer"); }},
        {"returns_nothing", [](QWidget *) -> HelpViewer * { return nullptr; }},
    };
    for (const auto &[name, factory] : failures) {
        SCOPED_TRACE(name);
        QWidget mainWindow;
        HelpCommand command(factory);
        QString text, caption;
        // Queued before Help() is called, because the message box blocks there in its own event
        // loop. The timer fires inside that loop, copies the texts and closes the box so that
        // Help() can return.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            caption = box->windowTitle();
            box->close();
        });
        EXPECT_EQ(command.Help(&mainWindow), nullptr);
        EXPECT_EQ(text, QStringLiteral("Unexpected error trying to load the Ov Help Browser."));
        EXPECT_EQ(caption, QStringLiteral("Tamrix"));
        EXPECT_EQ(command.viewer(), nullptr);
    }
}

} // namespace
