#pragma once

#include <QDialog>
#include <QString>

#include <array>

class AboutLogo;
class QCoreApplication;
class QFrame;
class QLabel;
class QPushButton;

// The about box: product name, version, the comments and legal notice of the program's version
// information, two logo pictures that turn over when clicked, and three information panels
// stepped through with Prev and Next (a thank-you note, the rights notice, where to report
// problems). It has a title bar without buttons and closes with OK.
class fAbout : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PanelCount = 3;

    // The version information texts of the program.
    static QString productName();
    static QString comments();
    static QString legalNotice();

    explicit fAbout(QWidget *parent = nullptr);
    ~fAbout() override;

    // Caption, product name, version and comments.
    void setProduct(const QString &productName, int major, int minor, int revision,
                    const QString &comments);

    // The about box for the given values, shown modally; returns when it has been closed and
    // discarded, after letting pending events run once.
    static void ShowAbout(QWidget *parent, const QString &productName, int major, int minor,
                          int revision, const QString &comments);
    // The same for the running program: the product name, the major, minor and revision numbers
    // of the application's version ("1.1.103"; a missing number reads 0) and the comments.
    static void ShowAboutApp(QWidget *parent, const QCoreApplication &app);

    QLabel *lProductName() const { return m_productName; }
    QLabel *lVersion() const { return m_version; }
    QLabel *lComments() const { return m_comments; }
    QLabel *lLegal() const { return m_legal; }
    AboutLogo *Image1() const { return m_image1; }
    AboutLogo *Image3() const { return m_image3; }
    QFrame *pPanel(int index) const { return m_panels.at(static_cast<size_t>(index)); }
    QPushButton *cPrev() const { return m_prev; }
    QPushButton *cNext() const { return m_next; }
    QPushButton *Command1() const { return m_ok; }
    QPushButton *cmdSysInfo() const { return m_sysInfo; }
    int currentPanel() const { return m_panel; }

public slots:
    void cNext_Click();
    void cPrev_Click();
    // There is no system-information tool to start on this platform; the user is told so.
    void StartSysInfo();

private:
    void showPanel();
    void buildHeader();
    void buildPanels();
    void buildButtons();

    QLabel *m_productName = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_comments = nullptr;
    QLabel *m_legal = nullptr;
    AboutLogo *m_image1 = nullptr;
    AboutLogo *m_image3 = nullptr;
    std::array<QFrame *, PanelCount> m_panels {};
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_sysInfo = nullptr;
    int m_panel = 0;
};
