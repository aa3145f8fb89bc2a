#pragma once

#include <QDialog>

class Announcer;
class QLabel;
class QPushButton;

// The countdown before a delayed recording: the seconds left in large figures and "Start Now".
// The main window drives the count; this window only shows it and says whether the user asked to
// start at once, by the button or by closing the window through its frame, or called the
// recording off with Escape.
class fDelay : public QDialog
{
    Q_OBJECT

public:
    explicit fDelay(QWidget *parent = nullptr);

    QLabel *lCounter() const { return m_counter; }
    QPushButton *Command1() const { return m_startNow; }

    // Shows the seconds left: no leading zeros, and nothing at all for 0.
    void showCount(int seconds);
    static QString formatCount(int seconds);

    // False when the window is created; true once the user asked to start now.
    bool Cancelled = false;
    // False when the window is created; true once the user called the recording off.
    bool Aborted = false;

signals:
    void startNowRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void startNow();

    QLabel *m_counter;
    QPushButton *m_startNow;
    // Each second reaches a screen reader, wherever the focus is.
    Announcer *m_announcer;
};
