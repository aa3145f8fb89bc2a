#pragma once

#include <QPointer>
#include <QString>

class QCoreApplication;
class QWidget;
class fStartup;

// The product's identity windows. The startup routine keeps one instance while the splash is up.
class OvProduct
{
public:
    OvProduct() = default;
    ~OvProduct();
    OvProduct(const OvProduct &) = delete;
    OvProduct &operator=(const OvProduct &) = delete;

    // Shows the splash without waiting, with the application's version, and lets pending window
    // events run once so that it is painted before the startup goes on.
    void ShowStartupApp(const QCoreApplication &app);
    // Closes and discards the splash, then lets pending window events run once.
    void ClearStartup();

    // The about box, modal to `parent`; both return once it has been closed and discarded.
    void ShowAboutApp(QWidget *parent, const QCoreApplication &app);
    void ShowAbout(QWidget *parent, const QString &productName, int major, int minor, int revision,
                   const QString &comments);

    // " Version " followed by major.minor.revision of a version text such as "1.1.103"; parts
    // that are missing read 0.
    static QString versionCaption(const QString &applicationVersion);

    // The splash while it is up.
    fStartup *startupWindow() const;

private:
    QPointer<fStartup> m_startup;
};
