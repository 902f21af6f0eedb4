// The window's full-size make against the core's make of the same picture:
// what the window adds (its dialog, progress texts, event pumping, paints).
// Run it on a real X server, e.g.
//   Xvfb :77 & DISPLAY=:77 openbox & DISPLAY=:77 build/velmora_bench_window PHOTO.jpg
// Each make is timed from the command to the result shown (the cancel box
// shown and closed included); the status bar's own timing is reported beside.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "AppWindows.h"
#include "MainWindow.h"
#include "codec/PictureLoader.h"
#include "zoom/ZoomMake.h"

namespace {

// The window's commands run in the background: a run is over once the window
// has shown its outcome. The wait sleeps in an event loop as the program's
// own does; a processEvents loop would spin (it drops WaitForMoreEvents when
// given a time) and take a core from the make's workers.
void RunToEnd(velmora::TMainWindow& form, const std::function<void()>& command)
{
    command();
    if (!form.WorkUnderWay()) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!form.WorkUnderWay()) loop.quit();
    });
    poll.start(5);
    loop.exec();
}

// The window's parts by the object names it gives them.
void MakeFullSize(velmora::TMainWindow& form)
{
    form.findChild<velmora::TAction*>(QStringLiteral("ActionBokeExecute"))->trigger();
}
void ShowPage(velmora::TMainWindow& form, int page)
{
    form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(page);
}
double StatusBarSeconds(const velmora::TMainWindow& form)
{
    return form.findChild<velmora::TStatusBar*>(QStringLiteral("StatusBar1"))
        ->Text()
        .section(QLatin1Char(' '), 0, 0)
        .toDouble();
}

void BM_WindowMake(benchmark::State& state, int page, const std::string& picture)
{
    velmora::TMainWindow& form = *velmora::MainWindow;
    RunToEnd(form, [&] { form.LoadPicture(QString::fromStdString(picture)); });
    RunToEnd(form, [&] { MakeFullSize(form); });  // a result, so that a make from the Dst page stays there
    double statusSeconds = 0;
    for (auto _ : state) {
        ShowPage(form, page);
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        RunToEnd(form, [&] { MakeFullSize(form); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        statusSeconds += StatusBarSeconds(form);
        QApplication::processEvents();
    }
    state.counters["status_bar_s"] = statusSeconds / double(state.iterations());
}

// A full-size make after an open, as a user makes it: every iteration opens
// the picture again and lets the window paint it, makes it makesBefore times
// (all not timed), then makes it once more. The window's widgets are found by
// their object names. The
// window's widgets are found by their object names.
void BM_WindowMakeAfterOpen(benchmark::State& state, int makesBefore, const std::string& picture)
{
    velmora::TMainWindow& form = *velmora::MainWindow;
    auto* make = form.findChild<QAction*>(QStringLiteral("ActionBokeExecute"));
    auto* statusBar = form.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    auto* statusText = statusBar ? statusBar->findChild<QLabel*>() : nullptr;
    if (!make || !statusText) {
        state.SkipWithError("the window has no full-size make or no status bar text");
        return;
    }
    double statusSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The window paints the new picture (and each result) before a user
        // could ask for the next make.
        const auto settle = [] {
            QEventLoop loop;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
        };
        RunToEnd(form, [&] { form.LoadPicture(QString::fromStdString(picture)); });
        settle();
        for (int i = 0; i < makesBefore; ++i) {
            RunToEnd(form, [&] { make->trigger(); });
            settle();
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        RunToEnd(form, [&] { make->trigger(); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        statusSeconds += statusText->text().section(QLatin1Char(' '), 0, 0).toDouble();
    }
    state.counters["status_bar_s"] = statusSeconds / double(state.iterations());
}

// What velmora-cli's make has for a host when its output is no terminal:
// no bar, no cancel; the engine still polls it while the workers run.
class TToolHost final : public velmora::IZoomRunHost {
public:
    void ShowProgress(int32_t, int32_t) override {}
    void Poll() override {}
    bool CancelRequested() override { return false; }
    void RunEnded() override {}
};

// A window make and a core make (the tool's workers, host and handed-over
// picture) in turn, so that a machine busy with other work weighs on both
// alike: the counter is the ratio of their summed times.
void BM_WindowOverCore(benchmark::State& state, int page, const std::string& picture)
{
    velmora::TMainWindow& form = *velmora::MainWindow;
    RunToEnd(form, [&] { form.LoadPicture(QString::fromStdString(picture)); });
    RunToEnd(form, [&] { MakeFullSize(form); });
    const velmora::TBitmap source = velmora::LoadPictureFile(picture);
    const velmora::TMakeRequest request{{source.Width(), source.Height()},
                                        {0, 0},
                                        0,
                                        {source.Width() / 2, source.Height() / 2}};
    const velmora::TZoomSettings middle{0.4L, 0.8L, 0.065L, 0, 0};
    double window = 0, core = 0, status = 0;
    for (auto _ : state) {
        ShowPage(form, page);
        QApplication::processEvents();
        auto start = std::chrono::steady_clock::now();
        RunToEnd(form, [&] { MakeFullSize(form); });
        const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        status += StatusBarSeconds(form);
        QApplication::processEvents();
        // The tool hands its freshly decoded picture over, and the make turns
        // it into the result in place.
        velmora::TBitmap picture = source;
        start = std::chrono::steady_clock::now();
        TToolHost host;
        velmora::TBitmap result = velmora::ZoomMake(std::move(picture), request, middle, &host,
                                                    velmora::DefaultWorkerCount());
        benchmark::DoNotOptimize(result.Bits());
        const double c = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        window += w;
        core += c;
        state.SetIterationTime(w);
    }
    state.counters["window/core"] = window / core;
    // The status bar's own figure (hundredths) over the same core makes.
    state.counters["status/core"] = status / core;
}

void BM_CoreMake(benchmark::State& state, int32_t workers, const std::string& picture)
{
    const velmora::TBitmap source = velmora::LoadPictureFile(picture);
    const velmora::TMakeRequest request{{source.Width(), source.Height()},
                                        {0, 0},
                                        0,
                                        {source.Width() / 2, source.Height() / 2}};
    const velmora::TZoomSettings middle{0.4L, 0.8L, 0.065L, 0, 0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        velmora::TBitmap result = velmora::ZoomMake(source, request, middle, nullptr, workers);
        benchmark::DoNotOptimize(result.Bits());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_bench_window [benchmark options] PICTURE.jpg\n");
        return 2;
    }
    const std::string picture = argv[1];
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    velmora::TAppWindows windows;
    windows.Main().show();
    QApplication::processEvents();

    benchmark::RegisterBenchmark("window_make/from_Src", BM_WindowMake, 0, picture)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("window_make/from_Dst", BM_WindowMake, 1, picture)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("window_make/after_open", BM_WindowMakeAfterOpen, 0, picture)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("window_make/second_after_open", BM_WindowMakeAfterOpen, 1, picture)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("window_over_core/from_Src", BM_WindowOverCore, 0, picture)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("window_over_core/from_Dst", BM_WindowOverCore, 1, picture)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("core_make/window_workers", BM_CoreMake, velmora::kDefaultWorkers, picture)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("core_make/cli_workers", BM_CoreMake, velmora::DefaultWorkerCount(), picture)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
