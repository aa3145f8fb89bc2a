/*
 * Drains the stamps already passed by the frame being heard and folds them into one meter reading.
 */
#include "engine/runs/HeardLevels.h"

#include <algorithm>

bool HeardLevels::due(int64_t heard, LevelStamp &levels) noexcept
{
    bool any = false;
    while (const LevelStamp *next = ring_.front()) {
        // A stamp at frame 480 stays queued until `heard` is 481.
        if (next->frame >= heard) {
            break;
        }
        if (!any) {
            levels = *next;
        } else {
            for (size_t t = 0; t < levels.peaks.size(); ++t) {
                levels.peaks[t] = std::max(levels.peaks[t], next->peaks[t]);
            }
            levels.clipped |= next->clipped;
            levels.frame = next->frame;
        }
        any = true;
        ring_.pop();
    }
    return any;
}
