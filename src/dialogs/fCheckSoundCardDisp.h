#pragma once

#include <QDialog>

class QProgressBar;

// The small window shown while the startup checks the sound card: a caption and a progress bar
// that the device check advances. It is shown without waiting and closed by the startup.
class fCheckSoundCardDisp : public QDialog
{
    Q_OBJECT

public:
    explicit fCheckSoundCardDisp(QWidget *parent = nullptr);

    QProgressBar *ProgressBar1() const { return m_progress; }

private:
    QProgressBar *m_progress;
};
