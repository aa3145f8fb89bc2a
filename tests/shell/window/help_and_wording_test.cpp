// What the program tells the user in its own words: the help document keeps up with the keys the
// window answers and the files a mixdown writes, and the texts carry no misspellings.

#include "ShellTestSupport.h"
#include "dialogs/fOptions.h"
#include "shell/TamrixProgram.h"
#include "soundfile/SoundFileType.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextDocument>

#include <set>

namespace {

using namespace shelltest;

QString helpDocument()
{
    QFile file(QStringLiteral(":/htmlhelp/Tamrix.htm"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// The HTML of the section that starts at the anchor, up to the next section.
QString helpSection(const QString &anchor)
{
    const QString html = helpDocument();
    const qsizetype start = html.indexOf(QStringLiteral("name=\"%1\"").arg(anchor));
    EXPECT_GE(start, 0) << anchor.toStdString();
    return html.mid(start, html.indexOf(QStringLiteral("<h2>"), start) - start);
}

QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The keys named in the second column of the key table, one by one.
std::set<QString> keysInTheHelp()
{
    std::set<QString> keys;
    static const QRegularExpression row(QStringLiteral("<tr><td>.*?</td><td>(.*?)</td>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    for (const auto &match : row.globalMatch(helpSection(QStringLiteral("keyboard")))) {
        for (const QString &key : plainText(match.captured(1)).split(QRegularExpression("[,;]"))) {
            keys.insert(key.simplified());
        }
    }
    return keys;
}

class HelpAndWording : public WindowFixture
{
};

TEST_F(HelpAndWording, TheHelpsKeyTableNamesEveryKeyTheWindowAnswers)
{
    load();
    std::set<QString> answered;
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        answered.insert(shortcut->key().toString(QKeySequence::PortableText));
    }
    for (const QAction *action : window->findChildren<QAction *>()) {
        if (!action->shortcut().isEmpty()) {
            answered.insert(action->shortcut().toString(QKeySequence::PortableText));
        }
    }
    ASSERT_FALSE(answered.empty());
    const std::set<QString> inTheHelp = keysInTheHelp();
    for (const QString &key : answered) {
        EXPECT_TRUE(inTheHelp.count(key)) << key.toStdString();
    }
}

TEST_F(HelpAndWording, TheHelpNamesEveryTypeAMixdownWrites)
{
    const QString mixdown = plainText(helpSection(QStringLiteral("mixdown")));
    for (const SoundFileTypeSupport &type : soundFileTypeSupport()) {
        EXPECT_TRUE(mixdown.contains(QLatin1Char('.') + QLatin1String(type.extension)))
            << type.extension;
    }
    EXPECT_TRUE(mixdown.contains(QStringLiteral("raw")));
}

// Every text the user reads: the window's labels, tool tips and instant help, the options
// dialog's, the start's messages and the help document.
TEST_F(HelpAndWording, OurTextsCarryNoMisspellings)
{
    load();
    fOptions options(settings);
    QStringList texts {TamrixProgram::noDeviceMessage(),     TamrixProgram::neitherWorksMessage(),
                       TamrixProgram::inputFailureMessage(), TamrixProgram::outputFailureMessage(),
                       TamrixProgram::noFullDuplexMessage(), plainText(helpDocument())};
    for (const QWidget *top :
         {static_cast<QWidget *>(window.get()), static_cast<QWidget *>(&options)}) {
        for (const QWidget *widget : top->findChildren<QWidget *>()) {
            texts << widget->toolTip() << widget->accessibleDescription();
            if (const auto *label = qobject_cast<const QLabel *>(widget)) {
                texts << label->text();
            }
        }
    }
    const char *misspellings[]
        = {"begining", "overide",  "is show on", "it's immediate", "have do ",  "able to can",
           "recieve",  "seperate", "occured",    "untill",         "succesful", "existant"};
    for (const QString &text : texts) {
        for (const char *wrong : misspellings) {
            EXPECT_FALSE(text.contains(QLatin1String(wrong), Qt::CaseInsensitive))
                << wrong << " in: " << text.toStdString();
        }
    }
}

} // namespace
