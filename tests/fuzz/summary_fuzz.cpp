// Feeds arbitrary bytes to the reader of the waveform cache, once as they are and once with their
// checksum made right, which takes the fuzzer past the checksum into the body. Whatever is
// accepted must write back to the very same bytes and fold into columns anywhere along the
// recording and past its end. Any crash, sanitizer report or broken invariant (abort) is a
// finding.

#include "dialogs/WaveformSummaryFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void checkAccepted(std::span<const char> bytes, const WaveformSummaryFile::Stored &stored)
{
    const WaveformSummary &summary = stored.summary;
    check(summary.tracks() >= 1 && summary.tracks() <= RecordingLayout::MaxFrameSize);
    const std::vector<char> again = WaveformSummaryFile::encode(stored.key, summary);
    check(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));

    // A view of about forty columns over the whole, starting a little way in, as the window
    // folds a zoomed-out screen.
    const int64_t pointsPerColumn = std::max<int64_t>(summary.finePoints() / 40, 1);
    WaveformColumns columns;
    summary.fold(1 + WaveformSummary::FineFrames * (pointsPerColumn / 2),
                 pointsPerColumn * WaveformSummary::FineFrames, 44, columns);
    check(columns.tracks() == summary.tracks() && columns.columns() == 44);
    std::vector<SampleRange> ranges(static_cast<size_t>(summary.tracks()));
    summary.ranges(summary.finePoints() - 1, WaveformSummary::FinePerCoarse + 3, ranges.data());
}

void decode(std::span<const char> bytes)
{
    WaveformSummaryFile::Stored stored;
    if (WaveformSummaryFile::decode(bytes, stored)) {
        checkAccepted(bytes, stored);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::span<const char> bytes(reinterpret_cast<const char *>(data), size);
    decode(bytes);
    if (size >= WaveformSummaryFile::HeadBytes) {
        std::vector<char> sealed(bytes.begin(), bytes.end());
        WaveformSummaryFile::seal(sealed);
        decode(sealed);
    }
    return 0;
}
