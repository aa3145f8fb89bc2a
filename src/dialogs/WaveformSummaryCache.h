#pragma once

#include "dialogs/WaveformSummary.h"

#include <QString>

// Summaries kept between sessions in the user's cache folder, one file per recording, named after
// the recording's path (the files themselves: WaveformSummaryFile). One that is damaged, cut
// short, written by another machine, made of another state of the recording or not a regular
// file is simply not loaded.
namespace WaveformSummaryCache {

// The folder under the user's cache location ($XDG_CACHE_HOME/Tamrix) that holds the summaries.
QString defaultFolder();
// The cache file in `folder` for the recording at `canonicalPath`.
QString fileFor(const QString &folder, const std::string &canonicalPath);

// True when `file` holds a summary of the recording as `key` and `layout` describe it now.
bool load(const QString &file, const SummaryKey &key, const RecordingLayout &layout,
          WaveformSummary &summary);
// Replaces `file` as a whole, so a reader never sees half of it. False when it cannot be written.
bool save(const QString &file, const SummaryKey &key, const WaveformSummary &summary);

} // namespace WaveformSummaryCache
