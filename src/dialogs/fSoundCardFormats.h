#pragma once

#include <QString>
#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;
struct AppState;

// The "Supported Formats" tree of the sound card dialog. Each node that has a key keeps it under
// formatKeyRole in column 0: "WaveIn", "WaveIn01", "WaveIn01Mono", "WaveIn01Mono8", ... Rate nodes
// have no key.
inline constexpr int formatKeyRole = Qt::UserRole;

// Clears the tree and adds "Input Devices" and "Output Devices", each with a node per device
// (under its whole name) holding its Mono and Stereo formats, 8 and 16 bit, and under those the
// rates the device's format bits claim.
void BuildFormatTree(QTreeWidget *tree, const AppState &state);

// The key and text nodes of one device under `parent`, with its channels, widths and rates.
void AddDeviceFormats(QTreeWidgetItem *parent, const QString &deviceKey, const QString &name,
                      uint32_t formats);
