/*
 * Puts the splash and the about boxes on screen. ShowStartupApp creates the splash when there is
 * none and reuses it otherwise; ClearStartup or the destructor deletes it. The QPointer turns null
 * on that deletion, so a later show builds a new splash. The about calls go straight to fAbout and
 * touch no state here.
 */
#include "dialogs/OvProduct.h"

#include "dialogs/fAbout.h"
#include "dialogs/fStartup.h"

#include <QCoreApplication>
#include <QLabel>
#include <QStringList>

OvProduct::~OvProduct()
{
    delete m_startup;
}

fStartup *OvProduct::startupWindow() const
{
    return m_startup;
}

QString OvProduct::versionCaption(const QString &applicationVersion)
{
    const QStringList parts = applicationVersion.split(QLatin1Char('.'));
    auto part = [&parts](int index) {
        // A part that toInt cannot parse reads 0 too, and leading zeros go: "1.02.x" becomes "
        // Version 1.2.0".
        return index < parts.size() ? QString::number(parts[index].toInt()) : QStringLiteral("0");
    };
    return QStringLiteral(" Version ") + part(0) + QLatin1Char('.') + part(1) + QLatin1Char('.')
        + part(2);
}

void OvProduct::ShowStartupApp(const QCoreApplication &app)
{
    if (m_startup == nullptr) {
        m_startup = new fStartup;
    }
    m_startup->lVersion()->setText(versionCaption(app.applicationVersion()));
    m_startup->show();
    QCoreApplication::processEvents();
}

void OvProduct::ClearStartup()
{
    delete m_startup;
    QCoreApplication::processEvents();
}

void OvProduct::ShowAboutApp(QWidget *parent, const QCoreApplication &app)
{
    fAbout::ShowAboutApp(parent, app);
}

void OvProduct::ShowAbout(QWidget *parent, const QString &productName, int major, int minor,
                          int revision, const QString &comments)
{
    fAbout::ShowAbout(parent, productName, major, minor, revision, comments);
}
