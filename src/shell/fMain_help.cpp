// Instant help: the help area explains whatever control the pointer rests on.

#include "shell/fMain.h"

#include "engine/OvWaveMultitrack.h"
#include "shell/InstantHelpTexts.h"

#include <QLabel>

void fMain::watchForHelp(QWidget *control, std::function<QString()> text)
{
    control->setMouseTracking(true);
    control->installEventFilter(this);
    m_helpTexts.insert(control, std::move(text));
}

void fMain::watchForHelp(QWidget *control, const char *helpKey)
{
    const QString text = InstantHelpTexts::forControl(QLatin1String(helpKey));
    watchForHelp(control, [text] { return text; });
}

// While a run is in progress the help area stays as it was (it is hidden then anyway); an equal
// text is not set again, so moving inside one control does not flicker.
void fMain::ShowInstantHelp(const QString &text)
{
    if (runInProgress()) {
        return;
    }
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (m_help->text() != shown) {
        m_help->setText(shown);
    }
}
