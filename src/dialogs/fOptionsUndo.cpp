// The Options dialog's undo budget: how much disk the undo journal beside each recording may take.

#include "dialogs/fOptions.h"

#include "settings/SettingsStore.h"
#include "settings/UndoSettings.h"
#include "util/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

namespace {

void placeTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsToPixels(left, widget), twipsToPixels(top, widget),
                        twipsToPixels(width, widget), twipsToPixels(height, widget));
}

} // namespace

// Below the record delay on the General page, above its Set Defaults button.
void fOptions::createUndoBudget(QWidget *page)
{
    auto *frame = new QGroupBox(QStringLiteral("Undo"), page);
    // Fits between Label3, which ends at 1140 + 1200 = 2340, and the button at 4170: this frame
    // ends at 2460 + 1560 = 4020.
    placeTwips(frame, 120, 2460, 5490, 1560);
    tUndoBudget = new QSpinBox(frame);
    tUndoBudget->setObjectName(QStringLiteral("tUndoBudget"));
    tUndoBudget->setRange(0, MaxUndoBudgetMiB);
    tUndoBudget->setSingleStep(256);
    tUndoBudget->setSuffix(QStringLiteral(" MiB"));
    // Shown in place of the number at the minimum of the range, so 0 reads "Off"; raising the
    // minimum would move that word to another value.
    tUndoBudget->setSpecialValueText(QStringLiteral("Off"));
    tUndoBudget->setToolTip(QStringLiteral("Disk space the undo steps of a recording may take"));
    placeTwips(tUndoBudget, 240, 360, 1695, 315);
    auto *note = new QLabel(
        QStringLiteral("Every recording, overdub and erase can be undone, also after a restart: "
                       "what it overwrote is kept beside the recording. When the steps kept take "
                       "more than this, the oldest are dropped. Off keeps none."),
        frame);
    note->setObjectName(QStringLiteral("lUndoBudget"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeTwips(note, 2040, 300, 3330, 1200);
    // valueChanged is also raised by setValue, not just by the user, so code that sets the box
    // must block its signals or it will write to the store.
    connect(tUndoBudget, &QSpinBox::valueChanged, this,
            [this](int mib) { m_settings.saveInt(SettingKeys::UndoBudget, mib); });
}

void fOptions::loadUndoBudget()
{
    const QSignalBlocker quiet(tUndoBudget);
    // Shifting by 20 bits turns bytes into whole MiB, dropping any remainder: 1073741824 >> 20 =
    // 1024. The spin box limits the result to its range.
    tUndoBudget->setValue(static_cast<int>(undoBudgetBytes(m_settings) >> 20));
}
