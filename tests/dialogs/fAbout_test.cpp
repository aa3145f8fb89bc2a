/*
 * Drives the about box through its controls and reads back what the user would see. Texts are
 * checked on a box built directly and again through ShowAboutApp, which takes the version from the
 * application. Panels and logo pictures share one place on the form, so the tests ask which widget
 * is in front there and not just which state is stored. Calls that open a modal window block, so
 * what is to be done with that window is queued beforehand through whenModalOpens.
 */
#include "dialogs/fAbout.h"

#include "dialogs/fAboutLogo.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs `inspect` on the modal window that the next call opens, then closes it.
void whenModalOpens(const std::function<void(QWidget *)> &inspect)
{
    // Captured by value because this function returns long before the timer fires. The timer runs
    // in the modal window's own event loop, and closing the window there is what lets the blocked
    // call return.
    QTimer::singleShot(0, [inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        inspect(modal);
        modal->close();
    });
}

// Which of the about box's children is seen at the centre of `area` (the front one of those
// placed there).
QWidget *frontAt(const fAbout &about, const QWidget *area)
{
    // childAt() may return a widget nested inside a panel, so the loop climbs to the direct child
    // of the box. Where nothing lies at that point the result is null.
    QWidget *seen = about.childAt(area->geometry().center());
    while (seen != nullptr && seen->parentWidget() != &about) {
        seen = seen->parentWidget();
    }
    return seen;
}

TEST(fAbout, ShowsTheProgramsVersionAndTexts)
{
    fAbout about;
    about.setProduct(QStringLiteral("Tamrix"), 1, 1, 103, fAbout::comments());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Tamrix Ver 1.1.103"));
    EXPECT_EQ(about.lProductName()->text(), QStringLiteral("Tamrix"));
    EXPECT_EQ(about.lVersion()->text(), QStringLiteral(" Version 1.1.103"));
    EXPECT_EQ(about.lComments()->text(), fAbout::comments());
    EXPECT_EQ(about.lLegal()->text(), fAbout::legalNotice());
    EXPECT_TRUE(about.Command1()->isDefault());
    EXPECT_TRUE(about.Image1()->hasPicture());
    EXPECT_TRUE(about.Image3()->hasPicture());
}

TEST(fAbout, ShowAboutAppTakesTheApplicationVersion)
{
    struct Case
    {
        QString version;
        QString caption;
    };
    // A version with fewer than three parts is filled up with zeros, so "2" is shown as 2.0.0.
    const std::vector<Case> cases {
        {QStringLiteral("1.1.103"), QStringLiteral("About Tamrix Ver 1.1.103")},
        {QStringLiteral("2"), QStringLiteral("About Tamrix Ver 2.0.0")},
    };
    // The version belongs to the whole process, so it is put back at the end for the tests that
    // run after this one.
    const QString saved = QCoreApplication::applicationVersion();
    for (const Case &c : cases) {
        QCoreApplication::setApplicationVersion(c.version);
        QString caption;
        bool modal = false;
        whenModalOpens([&](QWidget *window) {
            caption = window->windowTitle();
            modal = window->isModal() && qobject_cast<fAbout *>(window) != nullptr;
        });
        // Returns only after the queued function has closed the box, so caption and modal are set
        // when they are checked below.
        fAbout::ShowAboutApp(nullptr, *QCoreApplication::instance());
        EXPECT_EQ(caption, c.caption);
        EXPECT_TRUE(modal);
    }
    QCoreApplication::setApplicationVersion(saved);
}

TEST(fAbout, PrevAndNextStepThroughThePanels)
{
    fAbout about;
    about.show();
    EXPECT_EQ(frontAt(about, about.pPanel(0)), about.pPanel(0));
    EXPECT_FALSE(about.cPrev()->isEnabled());
    EXPECT_TRUE(about.cNext()->isEnabled());

    struct Step
    {
        QPushButton *button;
        int panel;
        bool prev, next;
    };
    // Walks through panels 0, 1, 2, 1, 0, 1. At panel 2 Next is disabled and at panel 0 Prev is,
    // so stepping cannot leave the range.
    const std::vector<Step> steps {
        {about.cNext(), 1, true, true}, {about.cNext(), 2, true, false},
        {about.cPrev(), 1, true, true}, {about.cPrev(), 0, false, true},
        {about.cNext(), 1, true, true},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::mouseClick(steps[i].button, Qt::LeftButton);
        EXPECT_EQ(about.currentPanel(), steps[i].panel);
        // The place of panel 0 is used for each step because the panels lie on top of one another.
        EXPECT_EQ(frontAt(about, about.pPanel(0)), about.pPanel(steps[i].panel));
        EXPECT_EQ(about.cPrev()->isEnabled(), steps[i].prev);
        EXPECT_EQ(about.cNext()->isEnabled(), steps[i].next);
    }
}

TEST(fAbout, ClickingTheLogoTurnsItOver)
{
    fAbout about;
    about.show();
    EXPECT_EQ(frontAt(about, about.Image1()), about.Image1());
    QTest::mouseClick(about.Image1(), Qt::LeftButton);
    // The second picture has to appear in the first one's place, so the lookup keeps using the
    // area of Image1.
    EXPECT_EQ(frontAt(about, about.Image1()), about.Image3());
    QTest::mouseClick(about.Image3(), Qt::LeftButton);
    EXPECT_EQ(frontAt(about, about.Image1()), about.Image1());
}

TEST(fAbout, SystemInfoSaysItIsUnavailableAndTheBoxStaysOpen)
{
    fAbout about;
    about.show();
    QString text, caption;
    whenModalOpens([&](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        ASSERT_NE(box, nullptr);
        text = box->text();
        caption = box->windowTitle();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    });
    // The click does not return until the message box has been closed by the function queued
    // above.
    QTest::mouseClick(about.cmdSysInfo(), Qt::LeftButton);
    EXPECT_EQ(text, QStringLiteral("System Information Is Unavailable At This Time"));
    EXPECT_EQ(caption, QStringLiteral("Tamrix"));
    EXPECT_TRUE(about.isVisible());

    QTest::mouseClick(about.Command1(), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // The button both hides the box and ends it as accepted.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

} // namespace
