#pragma once

#include <QWidget>

class QLabel;
class QSvgRenderer;

// The splash window shown while the program starts: the product picture, the version and a line
// of legal text along the bottom. It has no title bar and stays out of the task bar.
class fStartup : public QWidget
{
    Q_OBJECT

public:
    explicit fStartup(QWidget *parent = nullptr);
    ~fStartup() override;

    QLabel *lVersion() const { return m_version; }
    QLabel *lLegal() const { return m_legal; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *m_background;
    QLabel *m_version;
    QLabel *m_legal;
};
