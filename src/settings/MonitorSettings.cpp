#include "settings/MonitorSettings.h"

#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

constexpr char MonitorSection[] = "Monitor";
constexpr int settingCount = 3;

// The path the recording is reached by whatever way it was named; a file not there (yet) by its
// absolute path. Percent-encoded, so that no "/" opens a subsection of the store.
QByteArray keyName(const QString &recordingPath)
{
    const QFileInfo file(recordingPath);
    const QString canonical = file.canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical;
    return "Tracks_" + QUrl::toPercentEncoding(path, {}, "_");
}

} // namespace

TrackMonitors storedTrackMonitors(const SettingsStore &store, const QString &recordingPath)
{
    const QByteArray name = keyName(recordingPath);
    const QString text = store.get(SettingKey {MonitorSection, name.constData()}, QString());
    TrackMonitors monitors {};
    for (size_t t = 0; t < monitors.size() && t < size_t(text.size()); ++t) {
        const int value = text[qsizetype(t)].digitValue();
        monitors[t] = value >= 0 && value < settingCount ? value : 0;
    }
    return monitors;
}

bool saveTrackMonitors(SettingsStore &store, const QString &recordingPath,
                       const TrackMonitors &monitors)
{
    const QByteArray name = keyName(recordingPath);
    const SettingKey key {MonitorSection, name.constData()};
    QString text;
    bool anyOn = false;
    for (const int value : monitors) {
        const int setting = value >= 0 && value < settingCount ? value : 0;
        anyOn = anyOn || setting != 0;
        text += QChar(u'0' + setting);
    }
    // A recording whose monitors were never turned on leaves nothing in the store.
    if (!anyOn && !store.contains(key)) {
        return true;
    }
    return store.save(key, text);
}
