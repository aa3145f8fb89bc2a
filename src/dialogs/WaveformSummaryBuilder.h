#pragma once

#include "dialogs/WaveformSummary.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Obtains the summary of a recording on a thread of its own, from the cache when the cache holds
// the recording as it is now, otherwise by reading the recording (and then keeps the result in
// the cache). The window that owns it stays responsive throughout and learns of the progress and
// the result through signals, delivered on its own thread.
class WaveformSummaryBuilder : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        std::string path;
        RecordingLayout layout;
        QString cacheFolder;
    };

    explicit WaveformSummaryBuilder(QObject *parent = nullptr);
    // Abandons a job under way and waits for its thread, which stops within one chunk read.
    ~WaveformSummaryBuilder() override;

    // Starts a job for the recording as it is now; a job already under way is abandoned.
    void start(const Request &request);
    bool busy() const { return m_busy; }

    // The last summary obtained and the state of the file it was made of; null before the first.
    std::shared_ptr<const WaveformSummary> summary() const { return m_summary; }
    const SummaryKey &key() const { return m_key; }
    // Whether the last summary came from the cache rather than from reading the recording.
    bool lastFromCache() const { return m_fromCache; }

signals:
    void progress(int percent);
    void ready();
    void failed(const QString &reason);

private:
    struct Outcome
    {
        std::shared_ptr<WaveformSummary> summary;
        SummaryKey key;
        bool fromCache = false;
        QString error;
    };

    void stop();
    void run(Request request, int generation);
    void deliver(int generation, Outcome outcome);

    std::thread m_thread;
    std::atomic<bool> m_cancel {false};
    int m_generation = 0;
    bool m_busy = false;
    std::shared_ptr<const WaveformSummary> m_summary;
    SummaryKey m_key;
    bool m_fromCache = false;
};
