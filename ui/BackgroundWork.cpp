/*
 * Runs each job on its own thread and brings its result back to the thread of the owning object.
 * Start stores the job in FJobs; when the work returns or throws, a queued call leads to Finish,
 * which joins the thread, removes the job and delivers the outcome or the error. FJobs and
 * FAbandoned are used only on the owner's thread and need no lock, while the atomic FCancel
 * crosses threads. Delivery needs the owner's event loop to run.
 */
#include "BackgroundWork.h"

#include <algorithm>

namespace velmora {

void TBackgroundWork::TJob::Report(int32_t done, int32_t total)
{
    const auto now = std::chrono::steady_clock::now();
    // With reports at 0, 20 and 60 ms the second is dropped; one with done equal to total passes
    // at any time.
    if (FReported && done < total && now - FLastReport < kReportInterval) return;
    FReported = true;
    FLastReport = now;
    // The job outlives the call: the owner drops it only after its last
    // queued call, which is posted after this one.
    QMetaObject::invokeMethod(
        FOwner,
        [this, done, total] {
            if (!FAbandoned && FProgress) FProgress(done, total);
        },
        Qt::QueuedConnection);
}

TBackgroundWork::TBackgroundWork(QObject* parent) : QObject(parent) {}

TBackgroundWork::~TBackgroundWork()
{
    // All flags are set before the first join, so the threads wind down side by side.
    for (const auto& job : FJobs) job->FCancel.store(true);
    for (const auto& job : FJobs)
        if (job->FThread.joinable()) job->FThread.join();
}

void TBackgroundWork::Start(TWork work, TFailed failed, TProgress progress)
{
    auto job = std::make_shared<TJob>();
    job->FOwner = this;
    job->FFailed = std::move(failed);
    job->FProgress = std::move(progress);
    FJobs.push_back(job);
    // A plain pointer is enough, as FJobs holds the job until its thread is joined.
    TJob* raw = job.get();
    job->FThread = std::thread([this, raw, work = std::move(work)] {
        auto outcome = std::make_shared<std::function<void()>>();
        std::exception_ptr error;
        try {
            *outcome = work(*raw);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this, raw, outcome, error] {
                const auto found = std::find_if(FJobs.begin(), FJobs.end(),
                                                [raw](const auto& job) { return job.get() == raw; });
                if (found != FJobs.end()) Finish(*found, outcome, error);
            },
            Qt::QueuedConnection);
    });
}

void TBackgroundWork::Finish(const std::shared_ptr<TJob>& job, const std::shared_ptr<std::function<void()>>& outcome,
                             std::exception_ptr error)
{
    // The thread has posted its last call: the join is immediate.
    const std::shared_ptr<TJob> keep = job;
    keep->FThread.join();
    // Here job refers to the very element being erased, so only keep is valid afterwards. Erasing
    // before the callbacks means they no longer find this job Busy and may Start another.
    FJobs.erase(std::find(FJobs.begin(), FJobs.end(), keep));
    if (keep->FAbandoned) return;
    if (error) {
        if (keep->FFailed) keep->FFailed(error);
    } else if (*outcome) {
        (*outcome)();
    }
}

std::shared_ptr<TBackgroundWork::TJob> TBackgroundWork::Current() const
{
    // Only the last job counts: once it is abandoned this returns null, even while its thread
    // still runs.
    if (FJobs.empty() || FJobs.back()->FAbandoned) return nullptr;
    return FJobs.back();
}

bool TBackgroundWork::Busy() const { return Current() != nullptr; }

void TBackgroundWork::Cancel()
{
    if (const auto job = Current()) job->FCancel.store(true);
}

void TBackgroundWork::Abandon()
{
    if (const auto job = Current()) {
        job->FCancel.store(true);
        // Progress calls already queued are silenced too, since the flag is read when they are
        // delivered.
        job->FAbandoned = true;
    }
}

}  // namespace velmora
