/*
 * Turns a recording into a waveform summary on a worker thread and publishes the result on the
 * thread the object lives on. A job goes from start to run, which takes the cached summary or
 * reads the recording, and then to deliver, whose queued call updates the members and emits the
 * signal. Each job carries a generation number, so calls still queued from an abandoned job are
 * ignored. The number is read and changed only on the object's own thread and needs no lock.
 */
#include "dialogs/WaveformSummaryBuilder.h"

#include "dialogs/WaveformSummaryCache.h"
#include "engine/format/PosixFile.h"

#include <QMetaObject>

#include <cerrno>
#include <cstring>

WaveformSummaryBuilder::WaveformSummaryBuilder(QObject *parent)
    : QObject(parent)
{
}

WaveformSummaryBuilder::~WaveformSummaryBuilder()
{
    // The worker uses this object's cancel flag, and destroying a std::thread that is still
    // joinable ends the program.
    stop();
}

void WaveformSummaryBuilder::stop()
{
    m_cancel = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Cleared only after the join; any earlier and the old job could miss the request and read on
    // to the end.
    m_cancel = false;
    m_busy = false;
}

void WaveformSummaryBuilder::start(const Request &request)
{
    // Must come before the assignment to m_thread, since assigning over a joinable std::thread
    // terminates the program.
    stop();
    m_busy = true;
    const int generation = ++m_generation;
    m_thread = std::thread([this, request, generation] { run(request, generation); });
}

// On the job's thread: touches nothing of the object but the cancel flag, and hands everything
// back through queued calls, which Qt drops if the object is gone.
void WaveformSummaryBuilder::run(Request request, int generation)
{
    Outcome outcome;
    outcome.key = summaryKeyOf(request.path);
    if (outcome.key.size < 0) {
        outcome.error = QStringLiteral("The recording file (%1) cannot be examined: %2.")
                            .arg(QString::fromStdString(request.path),
                                 QString::fromLocal8Bit(std::strerror(ENOENT)));
        deliver(generation, std::move(outcome));
        return;
    }
    const QString cacheFile = WaveformSummaryCache::fileFor(request.cacheFolder, outcome.key.path);
    auto summary = std::make_shared<WaveformSummary>();
    if (WaveformSummaryCache::load(cacheFile, outcome.key, request.layout, *summary)) {
        outcome.summary = std::move(summary);
        outcome.fromCache = true;
        deliver(generation, std::move(outcome));
        return;
    }
    PosixFile file = PosixFile::openForReading(outcome.key.path);
    std::string error = file.isOpen() ? std::string() : std::strerror(errno);
    const int64_t frames = wholeFrames(request.layout, outcome.key.size);
    int lastPercent = -1;
    auto report = [&](int64_t done) {
        const int percent = frames > 0 ? static_cast<int>(done * 100 / frames) : 100;
        // Long recordings have many chunks per percent: with 50,000,000 frames read 65,536 at a
        // time, the first seven chunks all give 0 and only the first queues a call.
        if (percent != lastPercent) {
            lastPercent = percent;
            QMetaObject::invokeMethod(
                this,
                [this, generation, percent] {
                    if (generation == m_generation) {
                        emit progress(percent);
                    }
                },
                Qt::QueuedConnection);
        }
    };
    if (!file.isOpen()
        || !summariseRecording(file.fd(), request.layout, frames, *summary, error, report,
                               &m_cancel)) {
        outcome.error
            = QStringLiteral("The recording file (%1) cannot be read: %2.")
                  .arg(QString::fromStdString(request.path), QString::fromStdString(error));
        deliver(generation, std::move(outcome));
        return;
    }
    // A cancelled read also returns true, with the summary incomplete, so it must be dropped
    // before it reaches the cache.
    if (m_cancel) {
        return;
    }
    // A file that changed while it was read is summarised again when its change is noticed;
    // only a summary of a file that held still is worth keeping.
    if (summaryKeyOf(request.path) == outcome.key) {
        WaveformSummaryCache::save(cacheFile, outcome.key, *summary);
    }
    outcome.summary = std::move(summary);
    deliver(generation, std::move(outcome));
}

void WaveformSummaryBuilder::deliver(int generation, Outcome outcome)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, outcome = std::move(outcome)] {
            if (generation != m_generation) {
                return;
            }
            // The worker has nothing left to do after queuing this call, so the join is brief.
            if (m_thread.joinable()) {
                m_thread.join();
            }
            m_busy = false;
            // On failure the previous summary and key stay in place.
            if (!outcome.summary) {
                emit failed(outcome.error);
                return;
            }
            m_summary = outcome.summary;
            m_key = outcome.key;
            m_fromCache = outcome.fromCache;
            emit ready();
        },
        Qt::QueuedConnection);
}
