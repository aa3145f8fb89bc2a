#pragma once

#include <QPointer>
#include <QString>

class QCoreApplication;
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

    // " Version " followed by major.minor.revision of a version text such as "1.1.103"; parts
    // that are missing read 0.
    static QString versionCaption(const QString &applicationVersion);

    fStartup *startupWindow() const { return m_startup; }

private:
    QPointer<fStartup> m_startup;
};
