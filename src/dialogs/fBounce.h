#pragma once

#include "engine/runs/BounceRun.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The choice of a bounce: which tracks are mixed, the one track that takes the mono mix or the two
// that take a stereo one, and whether the tracks mixed are silenced afterwards. Bounce is the
// default button; it is usable only while the choice can be bounced (a track to mix, two
// different targets), and the line under the choice says why not.
class fBounce : public QDialog
{
    Q_OBJECT

public:
    // noOfTracks tracks, those of `mixed` (bit t - 1 for track t) ticked, `target` (from 1) the
    // first target.
    fBounce(int noOfTracks, uint8_t mixed, int target, QWidget *parent = nullptr);

    TrackBounce choice() const;

private:
    void buildSources(int noOfTracks, uint8_t mixed);
    void buildTargets(int noOfTracks, int target);
    void showWhetherUsable();

    std::vector<QCheckBox *> m_sources;
    QComboBox *m_firstTarget;
    QComboBox *m_secondTarget;
    QCheckBox *m_clear;
    QLabel *m_problem;
    QPushButton *m_bounce;
};
