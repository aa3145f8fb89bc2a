#include "shell/Prompter.h"

#include "util/ApplicationTitle.h"

#include <QApplication>
#include <QMessageBox>

MessageResult QtPrompter::message(QWidget *parent, const QString &text, MessageButtons buttons,
                                  Icon icon)
{
    const bool question = buttons == MessageButtons::YesNo;
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    QString::fromLatin1(ApplicationTitle), text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    // Every question the program asks is about destroying something (erasing, overwriting,
    // closing unprotected), so Enter and Escape both keep it.
    if (question) {
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    const int answer = box.exec();
    if (!question) {
        return MessageResult::Ok;
    }
    return answer == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
}

void QtPrompter::beep()
{
    QApplication::beep();
}
