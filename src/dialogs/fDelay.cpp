#include "dialogs/fDelay.h"

#include "controls/Announcer.h"
#include "util/OvGen.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize windowSize(240, 160);
} // namespace

fDelay::fDelay(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                  | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_counter(new QLabel(this))
    , m_startNow(new QPushButton(QStringLiteral("Start Now"), this))
    , m_announcer(new Announcer(this))
{
    setObjectName(QStringLiteral("fDelay"));
    setWindowTitle(QStringLiteral("Tamrix - Delay"));
    setFixedSize(windowSize);

    m_counter->setObjectName(QStringLiteral("lCounter"));
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setToolTip(QStringLiteral("Shows countdown in seconds"));
    QFont big(QStringLiteral("Liberation Sans"));
    big.setPointSize(48);
    m_counter->setFont(big);

    m_startNow->setObjectName(QStringLiteral("Command1"));
    m_startNow->setToolTip(QStringLiteral("Cancels delay and begins recording"));
    connect(m_startNow, &QPushButton::clicked, this, &fDelay::startNow);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_counter, 1);
    layout->addWidget(m_startNow, 0, Qt::AlignHCenter);

    OvGen::CentreForm(this);
}

QString fDelay::formatCount(int seconds)
{
    return seconds == 0 ? QString() : QString::number(seconds);
}

void fDelay::showCount(int seconds)
{
    const QString text = formatCount(seconds);
    if (m_counter->text() != text) {
        m_counter->setText(text);
        m_announcer->announce(text);
    }
}

void fDelay::startNow()
{
    Cancelled = true;
    emit startNowRequested();
}

// Closing the window through its frame starts at once, as "Start Now" does: the user clearly no
// longer wants to wait. Calling the recording off is Escape's.
void fDelay::closeEvent(QCloseEvent *event)
{
    if (!Cancelled && !Aborted) {
        startNow();
    }
    event->accept();
}

// Escape means "not now" everywhere else, so here it calls the recording off; QDialog would
// otherwise reject the dialog behind the main window's back.
void fDelay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Aborted = !Cancelled;
        return;
    }
    QDialog::keyPressEvent(event);
}
