/*
 * Lets the user choose the tracks of a bounce and where the mix goes, and keeps the Bounce button
 * usable only while that choice makes sense. The constructor fills the source boxes and target
 * lists, and from then on each change to them runs showWhetherUsable. That method and the caller
 * both read the widgets through choice(), so what was checked is what the caller gets. No copy of
 * the choice is kept between calls.
 */
#include "dialogs/fBounce.h"

#include "dialogs/DialogLayout.h"
#include "util/OvGen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString trackName(int track)
{
    return QStringLiteral("Track %1").arg(track);
}

} // namespace

fBounce::fBounce(int noOfTracks, uint8_t mixed, int target, QWidget *parent)
    : QDialog(parent)
    , m_firstTarget(named(new QComboBox(this), "cFirstTarget"))
    , m_secondTarget(named(new QComboBox(this), "cSecondTarget"))
    , m_clear(named(
          new QCheckBox(QStringLiteral("&Silence the tracks mixed, but for the targets"), this),
          "chClearSources"))
    , m_problem(named(new QLabel(this), "lProblem"))
    , m_bounce(named(new QPushButton(QStringLiteral("&Bounce"), this), "cBounce"))
{
    setObjectName(QStringLiteral("fBounce"));
    setWindowTitle(dialogTitle(QStringLiteral(" - Bounce")));
    auto *layout = new QVBoxLayout(this);
    buildSources(noOfTracks, mixed);
    buildTargets(noOfTracks, target);
    // buildSources hands its group over by object name only, so the two names must stay the same
    // or findChild returns null.
    auto *sources = findChild<QGroupBox *>(QStringLiteral("fraSources"));
    layout->addWidget(sources);
    auto *targets = new QFormLayout;
    targets->addRow(QStringLiteral("&Into track:"), m_firstTarget);
    targets->addRow(QStringLiteral("&And track (right side):"), m_secondTarget);
    layout->addLayout(targets);
    layout->addWidget(m_clear);
    m_clear->setToolTip(
        QStringLiteral("Frees the tracks mixed for new takes; undo brings them back"));
    layout->addWidget(m_problem);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_bounce, QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cCancel"));
    m_bounce->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Down the dialog as it reads: the tracks to mix, where they go, then the buttons.
    std::vector<QWidget *> order(m_sources.begin(), m_sources.end());
    // Without this order the Tab key would follow creation, and the target lists, made in the
    // initialiser list, would come before the source boxes.
    order.insert(order.end(), {m_firstTarget, m_secondTarget, m_clear, m_bounce, cancel});
    for (size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    // The boxes and lists are connected only after their starting values are set, so nothing has
    // checked the choice yet. This call sets the first state of the message and the button.
    showWhetherUsable();
    OvGen::CentreForm(this);
}

void fBounce::buildSources(int noOfTracks, uint8_t mixed)
{
    auto *group
        = named(new QGroupBox(QStringLiteral("Tracks to mix, with their volume and pan"), this),
                "fraSources");
    auto *grid = new QGridLayout(group);
    for (int t = 1; t <= noOfTracks; ++t) {
        auto *box = new QCheckBox(trackName(t), group);
        box->setObjectName(QStringLiteral("chSource%1").arg(t));
        // Tracks count from 1 and bits from 0: a mask of 5 (binary 101) ticks tracks 1 and 3. The
        // grid below holds four boxes a row, so track 6 lands in row 1, column 1, both counted
        // from 0.
        box->setChecked((mixed >> (t - 1) & 1) != 0);
        connect(box, &QCheckBox::toggled, this, &fBounce::showWhetherUsable);
        grid->addWidget(box, (t - 1) / 4, (t - 1) % 4);
        m_sources.push_back(box);
    }
}

void fBounce::buildTargets(int noOfTracks, int target)
{
    m_secondTarget->addItem(QStringLiteral("None: a mono mix"), 0);
    for (int t = 1; t <= noOfTracks; ++t) {
        m_firstTarget->addItem(trackName(t), t);
        m_secondTarget->addItem(trackName(t), t);
    }
    // The list index is one less than the track number. With eight tracks a target of 3 selects
    // index 2, 0 is raised to track 1 and 12 is lowered to track 8. clamp needs noOfTracks to be
    // at least 1. The second list stays on its first entry, the mono mix.
    m_firstTarget->setCurrentIndex(std::clamp(target, 1, noOfTracks) - 1);
    m_firstTarget->setAccessibleName(QStringLiteral("Into track (the mono mix, or the left side)"));
    m_secondTarget->setAccessibleName(QStringLiteral("And track (the right side of a stereo mix)"));
    connect(m_firstTarget, &QComboBox::currentIndexChanged, this, &fBounce::showWhetherUsable);
    connect(m_secondTarget, &QComboBox::currentIndexChanged, this, &fBounce::showWhetherUsable);
}

TrackBounce fBounce::choice() const
{
    TrackBounce bounce;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        if (m_sources[i]->isChecked()) {
            // Box i stands for track i + 1, as in the mask given to the constructor: tracks 2 and
            // 4 ticked make 2 + 8 = 10.
            bounce.sources |= uint8_t(1U << i);
        }
    }
    bounce.firstTarget = m_firstTarget->currentData().toInt();
    bounce.secondTarget = m_secondTarget->currentData().toInt();
    bounce.clearSources = m_clear->isChecked();
    return bounce;
}

void fBounce::showWhetherUsable()
{
    // Only the first problem found is shown. A mono mix passes the second test because its second
    // target is 0, while first targets start at 1. A target may also be among the tracks mixed.
    const TrackBounce bounce = choice();
    QString problem;
    if (bounce.sources == 0) {
        problem = QStringLiteral("Tick a track to mix.");
    } else if (bounce.firstTarget == bounce.secondTarget) {
        problem = QStringLiteral("A stereo mix goes into two different tracks.");
    }
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_bounce->setEnabled(problem.isEmpty());
}
