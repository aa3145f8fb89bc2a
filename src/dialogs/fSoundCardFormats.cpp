/*
 * Turns the format bits of the wave devices into a tree of direction, device, channel count,
 * sample width and rate. BuildFormatTree empties the tree and walks the input and then the output
 * devices of the application state, and AddDeviceFormats adds one device with its branches. Keys
 * grow by appending to the parent's key on the way down, and the rates are found by shifting a
 * base bit, so no state is kept between calls.
 */
#include "dialogs/fSoundCardFormats.h"

#include "settings/AppState.h"

#include <QTreeWidget>

#include <functional>

namespace {

struct Rate
{
    const char *text;
    // The format bit of this rate for mono 8 bit; the other channel counts and widths follow at
    // fixed distances (stereo one bit up, 16 bit two bits up).
    uint32_t mono8Bit;
};

constexpr Rate rates[] = {
    {"11.025 Khz", WAVE_FORMAT_1M08},
    {"22.05 Khz", WAVE_FORMAT_2M08},
    {"44.1 Khz", WAVE_FORMAT_4M08},
};

QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &key, const QString &text)
{
    // The parent item owns the node, so the returned pointer is valid until the tree is cleared or
    // destroyed.
    auto *node = new QTreeWidgetItem(parent, {text});
    if (!key.isEmpty()) {
        node->setData(0, formatKeyRole, key);
    }
    return node;
}

QTreeWidgetItem *addTopNode(QTreeWidget *tree, const QString &key, const QString &text)
{
    auto *node = new QTreeWidgetItem(tree, {text});
    node->setData(0, formatKeyRole, key);
    return node;
}

// Both width nodes are added even when no rate fits, so a device without formats shows empty
// branches.
void addWidths(QTreeWidgetItem *channelNode, const QString &channelKey, bool stereo,
               uint32_t formats)
{
    for (const int bits : {8, 16}) {
        QTreeWidgetItem *widthNode = addNode(channelNode, channelKey + QString::number(bits),
                                             QStringLiteral("%1 bit").arg(bits));
        // Stereo 16 bit gives shift 3: WAVE_FORMAT_1M08 (0x1) becomes 0x8, which is
        // WAVE_FORMAT_1S16. Mono 8 bit gives 0 and tests the base bit itself.
        const int shift = (stereo ? 1 : 0) + (bits == 16 ? 2 : 0);
        for (const Rate &rate : rates) {
            if (formats & (rate.mono8Bit << shift)) {
                addNode(widthNode, QString(), QString::fromLatin1(rate.text));
            }
        }
    }
}

// Serves the input and the output records alike; Caps needs a default value and a dwFormats
// member.
template<typename Caps>
void addDevices(QTreeWidget *tree, const QString &key, const QString &text, int count,
                const std::vector<Caps> &caps, const std::function<QString(int)> &name)
{
    QTreeWidgetItem *top = addTopNode(tree, key, text);
    for (int n = 1; n <= count; ++n) {
        // A device the state has no record for still gets its node, nameless and without rates.
        const Caps entry = size_t(n - 1) < caps.size() ? caps[size_t(n - 1)] : Caps {};
        // Keys count devices from 1 while names and records count from 0: n = 3 makes "WaveIn03"
        // from device id 2. Two digits are a minimum, so device 100 gets three.
        AddDeviceFormats(top, key + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')),
                         name(n - 1), entry.dwFormats);
    }
}

} // namespace

void AddDeviceFormats(QTreeWidgetItem *parent, const QString &deviceKey, const QString &name,
                      uint32_t formats)
{
    QTreeWidgetItem *device = addNode(parent, deviceKey, name);
    const QString monoKey = deviceKey + QStringLiteral("Mono");
    addWidths(addNode(device, monoKey, QStringLiteral("Mono")), monoKey, false, formats);
    const QString stereoKey = deviceKey + QStringLiteral("Stereo");
    addWidths(addNode(device, stereoKey, QStringLiteral("Stereo")), stereoKey, true, formats);
}

void BuildFormatTree(QTreeWidget *tree, const AppState &state)
{
    tree->clear();
    addDevices(tree, QStringLiteral("WaveIn"), QStringLiteral("Input Devices"),
               state.WaveInDeviceCount, state.WaveInCaps,
               [&state](int id) { return WaveInDeviceName(state, id); });
    addDevices(tree, QStringLiteral("WaveOut"), QStringLiteral("Output Devices"),
               state.WaveOutDeviceCount, state.WaveOutCaps,
               [&state](int id) { return WaveOutDeviceName(state, id); });
}
