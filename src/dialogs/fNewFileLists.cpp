/*
 * Fills the two choice lists through one helper, with the track counts written out here and the
 * rates taken from the engine's SampleRates table in its own order.
 */
#include "dialogs/fNewFileLists.h"

#include "engine/format/SampleRates.h"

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
    // Eight entries select index 7; no entries give -1, which is no selection.
    list->setCurrentIndex(list->count() - 1);
}

} // namespace

void FillTrackCountList(QComboBox *list)
{
    fill(list, {"1", "2", "3", "4", "5", "6", "7", "8"});
}

QStringList sampleRateItems()
{
    QStringList items;
    for (const int32_t rate : SampleRates) {
        items.append(QString::number(rate));
    }
    return items;
}

void FillSampleRateList(QComboBox *list)
{
    fill(list, sampleRateItems());
}
