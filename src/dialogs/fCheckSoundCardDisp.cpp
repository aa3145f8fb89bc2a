/*
 * Builds a small fixed-size tool window, with a title but no close button, around one progress bar
 * that its owner moves.
 */
#include "dialogs/fCheckSoundCardDisp.h"

#include "util/OvGen.h"
#include "util/Twips.h"

#include <QProgressBar>

fCheckSoundCardDisp::fCheckSoundCardDisp(QWidget *parent)
    : QDialog(parent,
              Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                  | Qt::CustomizeWindowHint)
    , m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("fCheckSoundCardDisp"));
    setWindowTitle(QStringLiteral("Tamrix - Checking sound card operation"));
    setFixedSize(twipsToPixels(5475, this), twipsToPixels(705, this));

    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setGeometry(twipsToPixels(480, this), twipsToPixels(180, this),
                            twipsToPixels(4395, this), twipsToPixels(315, this));
    // The bar counts in percent, so a caller that sets 50 through ProgressBar1() fills half of it.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    OvGen::CentreForm(this);
}
