// The window's background runner: outcomes and failures come back on the
// window's thread, in order after the job's progress; an abandoned job's
// outcome is dropped; the window's loop runs while a job works.
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BackgroundWork.h"

using namespace velmora;

namespace {

// Exercises the background runner with real threads: each test starts a job on a worker thread,
// then serves the Qt event loop so that what the job hands back can reach the test's own thread. A
// job is a function that returns a closure; the function runs on the worker, the closure later as
// the outcome. Locals captured by reference carry the results out, and the assertions read them
// once the runner is idle or destroyed.
bool WaitUntilIdle(const TBackgroundWork& work)
{
    // qWaitFor keeps processing events between checks, which a plain sleep would not do; after 10
    // seconds it gives up and returns false, so a stuck job fails the caller's ASSERT_TRUE.
    return QTest::qWaitFor([&work] { return !work.Busy(); }, 10000);
}

TEST(BackgroundWork, OutcomeComesBackOnTheWindowsThreadAfterEveryReport)
{
    TBackgroundWork work;
    std::vector<std::string> seen;
    std::thread::id outcomeThread, jobThread;
    work.Start(
        [&](TBackgroundWork::TJob& job) -> std::function<void()> {
            jobThread = std::this_thread::get_id();
            job.Report(0, 3);
            job.Report(1, 3);  // within the interval: skipped
            job.Report(3, 3);  // the last: always passed on
            return [&] {
                outcomeThread = std::this_thread::get_id();
                seen.push_back("outcome");
            };
        },
        [&](std::exception_ptr) { seen.push_back("failed"); },
        [&](int32_t done, int32_t total) { seen.push_back(std::to_string(done) + "/" + std::to_string(total)); });
    // No event has been served since Start, so this holds even if the job function has already
    // returned: busy lasts until the outcome is delivered.
    EXPECT_TRUE(work.Busy());
    ASSERT_TRUE(WaitUntilIdle(work));
    EXPECT_EQ(seen, (std::vector<std::string>{"0/3", "3/3", "outcome"}));
    EXPECT_EQ(outcomeThread, std::this_thread::get_id());
    EXPECT_NE(jobThread, std::this_thread::get_id());
}

TEST(BackgroundWork, AFailureReachesItsHandlerAndNoOutcomeRuns)
{
    TBackgroundWork work;
    std::string message;
    bool outcome = false;
    // The body only throws, so the return type has to be written out; it would otherwise be
    // deduced as void.
    work.Start([](TBackgroundWork::TJob&) -> std::function<void()> { throw std::runtime_error("cannot read"); },
               [&](std::exception_ptr error) {
                   try {
                       std::rethrow_exception(error);
                   } catch (const std::exception& e) {
                       message = e.what();
                   }
               });
    ASSERT_TRUE(WaitUntilIdle(work));
    EXPECT_EQ(message, "cannot read");
    EXPECT_FALSE(outcome);
}

TEST(BackgroundWork, TheLoopRunsWhileAJobWorksAndCancelReachesIt)
{
    TBackgroundWork work;
    std::atomic<bool> ticked{false};
    bool sawCancel = false;
    QTimer timer;
    // The timer fires only while this thread serves events, and the job spins until cancelled, so
    // a runner that blocked the loop would never become idle.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ticked = true;
        work.Cancel();
    });
    timer.start(10);
    work.Start(
        [&](TBackgroundWork::TJob& job) -> std::function<void()> {
            // Ends only once the window's thread has served a timer and cancelled.
            while (!job.Cancelled()) QThread::msleep(1);
            // The flag is copied while the job is still running, so the outcome need not touch the
            // job object afterwards.
            return [&, cancelled = job.Cancelled()] { sawCancel = cancelled; };
        },
        [](std::exception_ptr) {});
    ASSERT_TRUE(WaitUntilIdle(work));
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(sawCancel) << "a cancelled job's outcome is still delivered";
}

TEST(BackgroundWork, AnAbandonedJobsOutcomeAndProgressAreDropped)
{
    TBackgroundWork work;
    std::atomic<bool> release{false};
    std::vector<std::string> seen;
    work.Start(
        [&](TBackgroundWork::TJob& job) -> std::function<void()> {
            while (!release) QThread::msleep(1);
            job.Report(1, 1);
            return [&] { seen.push_back("old"); };
        },
        [&](std::exception_ptr) { seen.push_back("old failed"); },
        [&](int32_t, int32_t) { seen.push_back("old progress"); });
    // The old job is still held by release here, so its report and its outcome both come after the
    // abandonment.
    work.Abandon();
    EXPECT_FALSE(work.Busy()) << "an abandoned job no longer counts";
    // Two jobs now overlap: the old one cannot end before release is set below, so the new one
    // must finish without waiting for it.
    work.Start([&](TBackgroundWork::TJob&) -> std::function<void()> { return [&] { seen.push_back("new"); }; },
               [](std::exception_ptr) {});
    ASSERT_TRUE(WaitUntilIdle(work));
    release = true;
    // The old job's thread ends later; whatever it posts is dropped.
    QTest::qWait(50);
    EXPECT_EQ(seen, std::vector<std::string>{"new"});
}

TEST(BackgroundWork, DestroyingTheRunnerStopsAndWaitsForItsJob)
{
    bool outcome = false;
    std::atomic<bool> stopped{false};
    {
        // The test never calls Cancel, so only the destructor at the end of this block can end the
        // job's loop.
        TBackgroundWork work;
        work.Start(
            [&](TBackgroundWork::TJob& job) -> std::function<void()> {
                while (!job.Cancelled()) QThread::msleep(1);
                stopped = true;
                return [&] { outcome = true; };
            },
            [](std::exception_ptr) {});
    }
    EXPECT_TRUE(stopped) << "the job had ended when the runner was gone";
    // Gives an outcome still queued for this thread its chance to run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome);
}

}  // namespace
