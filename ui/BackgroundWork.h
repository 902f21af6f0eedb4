// The window's long work (open, make, save, copy) runs here, on a thread of
// its own, and its outcome comes back to the window's thread through a queued
// call. The window's event loop is never re-entered and never waits: while a
// job runs the window paints, answers its menus and serves the clipboard.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace velmora {

class TBackgroundWork : public QObject {
    Q_OBJECT
public:
    // What a job's work sees on its thread.
    class TJob {
    public:
        bool Cancelled() const { return FCancel.load(std::memory_order_relaxed); }
        const std::atomic<bool>& CancelFlag() const { return FCancel; }
        // done of total, passed on to the job's progress handler on the
        // window's thread: the first and the last report, and the others at
        // most every kReportInterval (the window repaints no faster).
        void Report(int32_t done, int32_t total);

    private:
        friend class TBackgroundWork;
        std::atomic<bool> FCancel{false};
        bool FAbandoned = false;  // the window's thread only
        std::chrono::steady_clock::time_point FLastReport;
        bool FReported = false;
        std::function<void(int32_t, int32_t)> FProgress;
        std::function<void(std::exception_ptr)> FFailed;
        TBackgroundWork* FOwner = nullptr;
        std::thread FThread;
    };

    static constexpr auto kReportInterval = std::chrono::milliseconds(50);

    // The work runs on the job's thread and returns what is to be done on the
    // window's thread with its outcome. An exception it throws goes to
    // failed, on the window's thread.
    using TWork = std::function<std::function<void()>(TJob& job)>;
    using TFailed = std::function<void(std::exception_ptr error)>;
    using TProgress = std::function<void(int32_t done, int32_t total)>;

    explicit TBackgroundWork(QObject* parent = nullptr);
    // Cancels every job and waits for their threads; outcomes not yet
    // delivered are dropped.
    ~TBackgroundWork() override;
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

    // Starts a job; the caller makes sure that no other job it cares about
    // runs (Busy), or abandons it first.
    void Start(TWork work, TFailed failed, TProgress progress = {});
    // A job runs whose outcome will be delivered.
    bool Busy() const;
    // Asks the running job to stop; its outcome (a partial make, or the
    // ECancelled of a save) is still delivered.
    void Cancel();
    // Cancels the running job and drops its outcome: a newer job supersedes
    // it. Its thread ends in the background.
    void Abandon();

private:
    void Finish(const std::shared_ptr<TJob>& job, const std::shared_ptr<std::function<void()>>& outcome,
                std::exception_ptr error);
    std::shared_ptr<TJob> Current() const;

    std::vector<std::shared_ptr<TJob>> FJobs;  // the running one last; abandoned ones before it
};

}  // namespace velmora
