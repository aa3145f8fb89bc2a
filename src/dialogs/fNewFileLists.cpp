/*
 * Replaces a combo box's entries with fixed number texts; both public functions go through fill,
 * which leaves a null list alone.
 */
#include "dialogs/fNewFileLists.h"

#include <QComboBox>
#include <QStringList>

namespace {

void fill(QComboBox *list, const QStringList &items)
{
    if (!list) {
        return;
    }
    list->clear();
    list->addItems(items);
    list->setCurrentIndex(list->count() - 1);
}

} // namespace

void FillTrackCountList(QComboBox *list)
{
    fill(list, {"1", "2", "3", "4", "5", "6", "7", "8"});
}

void FillSampleRateList(QComboBox *list)
{
    fill(list, {"11025", "22050", "32000", "44100"});
}
