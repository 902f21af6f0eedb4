// The live preview renderer: its frames equal a preview make, a superseded
// request never shows, and stopping or destroying it mid-render is safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "TestSupport.h"
#include "geometry/FitGeometry.h"
#include "look/ColourTransform.h"
#include "look/ViewFilter.h"
#include "zoom/LivePreview.h"
#include "zoom/MakePlan.h"
#include "zoom/ZoomMake.h"
#include "zoom/ZoomParameters.h"

using namespace velmora;

namespace {

// What the window's preview make does, step by step: the make size from the
// Src panel, the output size, the spot through the shown picture, one make.
TBitmap PreviewMake(const TBitmap& source, const TRect& client, TPoint aspect, int32_t cropShift, TPoint marker,
                    const TZoomSettings& settings)
{
    const TRect shown = FitBitmapRect(client, source);
    const int32_t size = std::max(shown.Width(), shown.Height());
    TMakeRequest request;
    request.OutputSize = OutputSizeForRequest(source.Width(), source.Height(), size, aspect, cropShift);
    request.Aspect = aspect;
    request.CropShift = cropShift;
    const TRect display = DisplayRectForMake(source.Width(), source.Height(), client, aspect);
    request.Spot = MapSpotToOutput(marker, display, request.OutputSize);
    return ZoomMake(source, request, settings);
}

TPreviewRequest RequestFor(const std::shared_ptr<const TBitmap>& source, const TRect& client, TPoint aspect,
                           int32_t cropShift, TPoint marker, const TZoomSettings& settings)
{
    TPreviewRequest request;
    request.Source = source;
    request.Settings = settings;
    EXPECT_TRUE(PlanPreviewMake(source->Width(), source->Height(), client, aspect, cropShift, marker, request.Make));
    return request;
}

TZoomSettings Defaults() { return SettingsFromSliders({{1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {0, -2, 2}}); }

TZoomSettings Strongest(long double chromatic, int32_t twist)
{
    TZoomSettings s;
    s.Length = 0.7L;
    s.Density = 1;
    s.SpotRadius = 0.01L;
    s.Chromatic = chromatic;
    s.Twist = twist;
    return s;
}

// Records the generations the renderer reports, in order.
struct TFrameLog {
    std::mutex Mutex;
    std::vector<uint64_t> Generations;
    TLivePreview::TFrameReady Callback()
    {
        return [this](uint64_t generation) {
            std::lock_guard<std::mutex> lock(Mutex);
            Generations.push_back(generation);
        };
    }
    std::vector<uint64_t> Seen()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Generations;
    }
};

TEST(LivePreview, PlanMatchesThePreviewMakeSizes)
{
    TMakeRequest request;
    // 3000 x 2000 in a 420 x 330 panel: the preview make is 420 x 280; the
    // marker at the panel's centre is the picture's centre.
    ASSERT_TRUE(PlanPreviewMake(3000, 2000, {0, 0, 420, 330}, {0, 0}, 0, {210, 165}, request));
    EXPECT_EQ(request.OutputSize, (TPoint{420, 280}));
    EXPECT_EQ(request.Spot, (TPoint{210, 140}));
    // 16:9 on the same: the make size is the whole picture's longer side (420),
    // the crop shown in FitRect(panel, 16, 9) = 420 x 236 at top 47.
    ASSERT_TRUE(PlanPreviewMake(3000, 2000, {0, 0, 420, 330}, {16, 9}, 30, {0, 47}, request));
    EXPECT_EQ(request.OutputSize, (TPoint{420, 236}));
    EXPECT_EQ(request.Spot, (TPoint{0, 0}));
    EXPECT_EQ(request.Aspect, (TPoint{16, 9}));
    EXPECT_EQ(request.CropShift, 30);
    // A small picture is scaled up to the panel, as the preview make does.
    ASSERT_TRUE(PlanPreviewMake(100, 50, {0, 0, 400, 400}, {0, 0}, 0, {200, 200}, request));
    EXPECT_EQ(request.OutputSize, (TPoint{400, 200}));
    // Nothing shown, nothing planned.
    EXPECT_FALSE(PlanPreviewMake(0, 0, {0, 0, 400, 400}, {0, 0}, 0, {200, 200}, request));
    EXPECT_FALSE(PlanPreviewMake(300, 200, {0, 0, 0, 400}, {0, 0}, 0, {200, 200}, request));
}

TEST(LivePreview, TheIdleFrameEqualsThePreviewMake)
{
    struct TCase {
        const char* Name;
        int32_t Width, Height;
        TRect Client;
        TPoint Aspect;
        int32_t CropShift;
        TPoint Marker;
        TZoomSettings Settings;
    };
    const TCase cases[] = {
        {"defaults, whole picture", 640, 427, {0, 0, 320, 240}, {0, 0}, 0, {160, 120}, Defaults()},
        {"strongest, forward chromatic, twist 7", 640, 427, {0, 0, 320, 240}, {0, 0}, 0, {100, 90}, Strongest(1, 7)},
        {"strongest, reverse chromatic, twist -7", 427, 640, {0, 0, 320, 240}, {0, 0}, 0, {10, 200}, Strongest(-1, -7)},
        {"16:9 crop shifted", 640, 480, {0, 0, 300, 260}, {16, 9}, 40, {150, 130}, Defaults()},
        {"9:16 crop pinned at the edge", 640, 480, {0, 0, 300, 260}, {9, 16}, -5000, {140, 100}, Strongest(1, 0)},
        {"picture at its own size is copied", 200, 150, {0, 0, 200, 150}, {0, 0}, 0, {20, 30}, Defaults()},
        {"small picture scaled up", 90, 60, {0, 0, 300, 260}, {0, 0}, 0, {150, 130}, Defaults()},
        {"spot off the picture", 640, 427, {0, 0, 320, 240}, {0, 0}, 0, {-400, 900}, Defaults()},
    };
    TLivePreview preview;
    preview.SetCoarseFrames(false);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto source = std::make_shared<const TBitmap>(test::GradientPicture(c.Width, c.Height));
        const uint64_t generation = preview.Request(
            RequestFor(source, c.Client, c.Aspect, c.CropShift, c.Marker, c.Settings));
        preview.WaitIdle();
        const TPreviewFrame frame = preview.Frame();
        EXPECT_EQ(frame.Generation, generation);
        EXPECT_TRUE(frame.Exact);
        ASSERT_TRUE(frame.Bitmap);
        const TBitmap expected = PreviewMake(*source, c.Client, c.Aspect, c.CropShift, c.Marker, c.Settings);
        EXPECT_EQ(frame.Bitmap->Width(), expected.Width());
        EXPECT_EQ(frame.Bitmap->Height(), expected.Height());
        EXPECT_TRUE(*frame.Bitmap == expected);
    }
}

TEST(LivePreview, MovingTheSpotReusesTheWorkingBitmapAndStillMatches)
{
    // The second and third requests differ only in spot and sliders: the
    // cached working bitmap must give the same frame as a fresh make.
    const auto source = std::make_shared<const TBitmap>(test::NoisePicture(500, 400, 7));
    const TRect client{0, 0, 250, 250};
    TLivePreview preview;
    preview.SetCoarseFrames(false);
    for (const TPoint marker : {TPoint{125, 125}, TPoint{30, 60}, TPoint{240, 200}}) {
        const TZoomSettings settings = marker.X == 30 ? Strongest(-1, 3) : Defaults();
        preview.Request(RequestFor(source, client, {0, 0}, 0, marker, settings));
        preview.WaitIdle();
        const TPreviewFrame frame = preview.Frame();
        ASSERT_TRUE(frame.Bitmap);
        EXPECT_TRUE(*frame.Bitmap == PreviewMake(*source, client, {0, 0}, 0, marker, settings))
            << marker.X << "," << marker.Y;
    }
}

TEST(LivePreview, ASupersededRequestNeverShows)
{
    // The first request is far too large to finish before the second comes;
    // it stops, and only the second one's frames are ever published.
    const auto big = std::make_shared<const TBitmap>(test::GradientPicture(3000, 3000));
    const auto small = std::make_shared<const TBitmap>(test::GradientPicture(300, 200));
    const TRect client{0, 0, 200, 200};
    TFrameLog log;
    TLivePreview preview(log.Callback());
    const uint64_t first = preview.Request(
        RequestFor(big, {0, 0, 3000, 3000}, {0, 0}, 0, {1500, 1500}, Strongest(1, 7)));
    const uint64_t second = preview.Request(RequestFor(small, client, {0, 0}, 0, {50, 60}, Defaults()));
    preview.WaitIdle();

    EXPECT_GT(second, first);
    for (const uint64_t generation : log.Seen()) EXPECT_EQ(generation, second);
    const TPreviewFrame frame = preview.Frame();
    EXPECT_EQ(frame.Generation, second);
    EXPECT_TRUE(frame.Exact);
    ASSERT_TRUE(frame.Bitmap);
    EXPECT_TRUE(*frame.Bitmap == PreviewMake(*small, client, {0, 0}, 0, {50, 60}, Defaults()));
}

// The frame-ready callback runs on the render thread between a request's
// quick frame and its exact make, which makes the order of events fixed:
// the first frame's callback holds the thread while the second request
// comes (so it is hurried: a quick frame first); the second's quick frame
// asks for a third from its own callback. The second's exact frame is then
// superseded before its make starts and must never be published; the third
// publishes both its frames. Publish checks the generation under the lock
// that Request counts under, so a request that comes during the make stops
// the frame the same way.
TEST(LivePreview, ASupersededExactFrameIsNeverPublished)
{
    const auto source = std::make_shared<const TBitmap>(test::NoisePicture(128, 96, 5));
    const TRect client{0, 0, 128, 96};
    const TPreviewRequest requests[3] = {RequestFor(source, client, {0, 0}, 0, {64, 48}, Defaults()),
                                         RequestFor(source, client, {0, 0}, 0, {10, 80}, Strongest(1, 3)),
                                         RequestFor(source, client, {0, 0}, 0, {120, 5}, Strongest(-1, -2))};
    struct TSeen {
        uint64_t Generation;
        bool Exact;
        bool operator==(const TSeen&) const = default;
    };
    std::mutex mutex;
    std::condition_variable changed;
    bool firstShown = false, released = false;
    std::vector<TSeen> seen;
    uint64_t generations[3] = {0, 0, 0};
    TLivePreview* preview = nullptr;

    TLivePreview renderer([&](uint64_t) {
        const TPreviewFrame frame = preview->Frame();  // the frame just published: only this thread publishes
        std::unique_lock<std::mutex> lock(mutex);
        seen.push_back({frame.Generation, frame.Exact});
        if (frame.Generation == generations[0]) {
            firstShown = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        } else if (frame.Generation == generations[1] && !frame.Exact) {
            generations[2] = preview->Request(requests[2]);
        }
    });
    preview = &renderer;
    {
        std::unique_lock<std::mutex> lock(mutex);
        generations[0] = renderer.Request(requests[0]);
        changed.wait(lock, [&] { return firstShown; });
        generations[1] = renderer.Request(requests[1]);
        released = true;
        changed.notify_all();
    }
    renderer.WaitIdle();

    std::lock_guard<std::mutex> lock(mutex);
    const std::vector<TSeen> expected = {{generations[0], true},
                                         {generations[1], false},
                                         {generations[2], false},
                                         {generations[2], true}};
    EXPECT_EQ(seen, expected);
    const TPreviewFrame frame = renderer.Frame();
    EXPECT_EQ(frame.Generation, generations[2]);
    EXPECT_TRUE(frame.Exact);
    ASSERT_TRUE(frame.Bitmap);
    EXPECT_TRUE(*frame.Bitmap == PreviewMake(*source, client, {0, 0}, 0, {120, 5}, Strongest(-1, -2)));
}

// A request that comes after a frame's make and before its publication
// (the renderer's before-publish hook makes it come exactly there): the
// finished frame is superseded and dropped; only the newer one shows.
TEST(LivePreview, AFrameSupersededAfterItsMakeIsDropped)
{
    const auto source = std::make_shared<const TBitmap>(test::NoisePicture(128, 96, 6));
    const TRect client{0, 0, 128, 96};
    const TPreviewRequest older = RequestFor(source, client, {0, 0}, 0, {30, 30}, Defaults());
    const TPreviewRequest newer = RequestFor(source, client, {0, 0}, 0, {90, 70}, Strongest(1, 0));
    TFrameLog log;
    TLivePreview preview(log.Callback());
    std::atomic<uint64_t> newerGeneration{0};
    std::atomic<int> olderFrames{0};
    // Generations count from 1: the older request is 1 even before Request returns.
    preview.SetBeforePublish([&](uint64_t generation, bool) {
        if (generation == 1 && olderFrames.fetch_add(1) == 0) newerGeneration = preview.Request(newer);
    });
    EXPECT_EQ(preview.Request(older), 1u);
    preview.WaitIdle();
    ASSERT_EQ(olderFrames.load(), 1);
    EXPECT_EQ(log.Seen(), (std::vector<uint64_t>{newerGeneration, newerGeneration}));  // quick, then exact
    const TPreviewFrame frame = preview.Frame();
    EXPECT_EQ(frame.Generation, newerGeneration.load());
    EXPECT_TRUE(frame.Exact);
    ASSERT_TRUE(frame.Bitmap);
    EXPECT_TRUE(*frame.Bitmap == PreviewMake(*source, client, {0, 0}, 0, {90, 70}, Strongest(1, 0)));
}

TEST(LivePreview, AFastDragEndsOnTheExactFrameOfItsLastPosition)
{
    const auto source = std::make_shared<const TBitmap>(test::GradientPicture(800, 600));
    const TRect client{0, 0, 400, 300};
    TFrameLog log;
    TLivePreview preview(log.Callback());
    uint64_t last = 0;
    TPoint marker;
    for (int32_t step = 0; step < 40; ++step) {
        marker = TPoint{10 + step * 9, 20 + step * 6};
        last = preview.Request(RequestFor(source, client, {0, 0}, 0, marker, Strongest(1, 0)));
    }
    preview.WaitIdle();
    const std::vector<uint64_t> seen = log.Seen();
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
    const TPreviewFrame frame = preview.Frame();
    EXPECT_EQ(frame.Generation, last);
    EXPECT_TRUE(frame.Exact);
    ASSERT_TRUE(frame.Bitmap);
    EXPECT_TRUE(*frame.Bitmap == PreviewMake(*source, client, {0, 0}, 0, marker, Strongest(1, 0)));
}

TEST(LivePreview, TheSameRequestTwiceRendersOnce)
{
    const auto source = std::make_shared<const TBitmap>(test::GradientPicture(300, 200));
    TFrameLog log;
    TLivePreview preview(log.Callback());
    const TPreviewRequest request = RequestFor(source, {0, 0, 150, 150}, {0, 0}, 0, {75, 75}, Defaults());
    const uint64_t first = preview.Request(request);
    preview.WaitIdle();
    EXPECT_EQ(preview.Request(request), first);
    preview.WaitIdle();
    EXPECT_EQ(log.Seen(), std::vector<uint64_t>{first});
    // The same settings on a new picture (a rotation, say) are a new request.
    TPreviewRequest turned = request;
    turned.Source = std::make_shared<const TBitmap>(*source);
    EXPECT_GT(preview.Request(turned), first);
}

TEST(LivePreview, StopDropsTheRenderInFlightAndKeepsOrForgetsTheFrame)
{
    const auto small = std::make_shared<const TBitmap>(test::GradientPicture(300, 200));
    const auto big = std::make_shared<const TBitmap>(test::GradientPicture(3000, 3000));
    TFrameLog log;
    TLivePreview preview(log.Callback());
    const uint64_t shown = preview.Request(RequestFor(small, {0, 0, 150, 150}, {0, 0}, 0, {75, 75}, Defaults()));
    preview.WaitIdle();
    preview.Request(RequestFor(big, {0, 0, 3000, 3000}, {0, 0}, 0, {10, 10}, Strongest(1, 7)));
    preview.Stop();
    // Stop has returned: nothing renders and nothing more is published.
    preview.WaitIdle();
    EXPECT_EQ(log.Seen(), std::vector<uint64_t>{shown});
    EXPECT_EQ(preview.Frame().Generation, shown);

    preview.Stop(false);
    EXPECT_EQ(preview.Frame().Generation, 0u);
    EXPECT_FALSE(preview.Frame().Bitmap);
    // And it renders again afterwards.
    const uint64_t again = preview.Request(RequestFor(small, {0, 0, 150, 150}, {0, 0}, 0, {75, 75}, Defaults()));
    preview.WaitIdle();
    EXPECT_EQ(preview.Frame().Generation, again);
}

TEST(LivePreview, AFrameThatCannotBeMadeIsDroppedQuietly)
{
    const auto source = std::make_shared<const TBitmap>(test::GradientPicture(300, 200));
    TLivePreview preview;
    TPreviewRequest tooLarge = RequestFor(source, {0, 0, 150, 150}, {0, 0}, 0, {75, 75}, Defaults());
    tooLarge.Make.OutputSize = TPoint{kMaxBitmapSide + 1, 10};
    preview.Request(tooLarge);
    TPreviewRequest empty = tooLarge;
    empty.Source = std::make_shared<const TBitmap>();
    preview.Request(empty);
    preview.WaitIdle();
    EXPECT_EQ(preview.Frame().Generation, 0u);

    const uint64_t good = preview.Request(RequestFor(source, {0, 0, 150, 150}, {0, 0}, 0, {75, 75}, Defaults()));
    preview.WaitIdle();
    EXPECT_EQ(preview.Frame().Generation, good);
}

TEST(LivePreview, DestroyingDuringARenderIsSafe)
{
    const auto big = std::make_shared<const TBitmap>(test::GradientPicture(2000, 2000));
    for (int32_t round = 0; round < 3; ++round) {
        TFrameLog log;
        {
            TLivePreview preview(log.Callback());
            preview.Request(RequestFor(big, {0, 0, 2000, 2000}, {0, 0}, 0, {1000, 1000}, Strongest(1, 7)));
            // Leaving the scope stops the workers at their next row and joins.
        }
        EXPECT_TRUE(log.Seen().empty());
    }
    // An idle renderer and one that never got a request go away as well.
    TLivePreview idle;
}

// The shown copy is the frame through the look and then the conversion, for
// every pixel, however the rows are shared out; the frame itself is untouched.
TEST(LivePreview, TheShownCopyIsTheLookThenTheColoursOverEveryPixel)
{
    const TBitmap frame = test::NoisePicture(97, 61, 7);
    const TColourTransform transform(test::AdobeRgbProfile(), std::string());
    const TColourTransform identity;
    ASSERT_FALSE(transform.IsIdentity());
    struct Case {
        int32_t Code;
        bool Convert;
    };
    for (const Case c : {Case{0, true}, Case{2, false}, Case{2, true}}) {
        TBitmap expected = frame;
        if (c.Code != 0) MakeViewBitmap(&expected, c.Code, 0x00336699);
        if (c.Convert) transform.ApplyRect(expected, TRect{0, 0, expected.Width(), expected.Height()});
        for (const int32_t workers : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE(testing::Message() << "code " << c.Code << ", " << workers << " workers");
            TBitmap shown;
            ApplyPreviewView(frame, shown, c.Code, 0x00336699, c.Convert ? transform : identity, workers);
            EXPECT_TRUE(shown == expected);
        }
    }
}

// A request that changes only the view (a look, the colours) shows the exact
// frame already made through the new view: the same pixels, no new make.
TEST(LivePreview, AViewOnlyChangeShowsTheSameFrameThroughTheNewView)
{
    const auto source = std::make_shared<const TBitmap>(test::NoisePicture(300, 200, 8));
    const TRect client{0, 0, 150, 150};
    TLivePreview preview;
    TPreviewRequest request = RequestFor(source, client, {0, 0}, 0, {75, 75}, Defaults());
    preview.Request(request);
    preview.WaitIdle();
    const TPreviewFrame plain = preview.Frame();
    ASSERT_TRUE(plain.Bitmap);
    EXPECT_FALSE(plain.Shown) << "the default view changes nothing";

    request.View.Code = 2;
    request.View.Colour = 0x00112233;
    request.View.SourceProfile = test::AdobeRgbProfile();
    std::atomic<int> published{0};
    preview.SetBeforePublish([&](uint64_t, bool) { ++published; });
    preview.Request(request);
    preview.WaitIdle();
    const TPreviewFrame looked = preview.Frame();
    EXPECT_EQ(published.load(), 1);
    EXPECT_TRUE(looked.Exact);
    EXPECT_EQ(looked.Bitmap, plain.Bitmap) << "the exact frame is not made again";
    ASSERT_TRUE(looked.Shown);
    TBitmap expected = *plain.Bitmap;
    MakeViewBitmap(&expected, 2, 0x00112233);
    TColourTransform(request.View.SourceProfile, std::string())
        .ApplyRect(expected, TRect{0, 0, expected.Width(), expected.Height()});
    EXPECT_TRUE(*looked.Shown == expected);
    EXPECT_TRUE(*looked.Bitmap == PreviewMake(*source, client, {0, 0}, 0, {75, 75}, Defaults()));
}

// With a budget, a superseded request whose exact frame is expected within it
// shows no quick frame first, nor one that comes too soon after the last
// frame; without either (0) it does.
TEST(LivePreview, AQuickFrameOnlyWhenTheExactOneIsExpectedToBeSlow)
{
    const auto source = std::make_shared<const TBitmap>(test::NoisePicture(128, 96, 6));
    const TRect client{0, 0, 128, 96};
    struct Case {
        double SlowerThan, Interval;
        bool Quick;
    };
    for (const Case c : {Case{0, 0, true}, Case{1e9, 0, false}, Case{0, 1e9, false}, Case{1e-9, 1e-9, true}}) {
        SCOPED_TRACE(testing::Message() << c.SlowerThan << " " << c.Interval);
        TFrameLog log;
        TLivePreview preview(log.Callback());
        preview.SetCoarsePolicy(c.SlowerThan, c.Interval);
        // A first exact frame, so that the renderer knows what one costs.
        preview.Request(RequestFor(source, client, {0, 0}, 0, {20, 20}, Defaults()));
        preview.WaitIdle();
        std::atomic<uint64_t> newer{0};
        std::atomic<int> older{0};
        preview.SetBeforePublish([&](uint64_t generation, bool) {
            if (generation == 2 && older.fetch_add(1) == 0)
                newer = preview.Request(RequestFor(source, client, {0, 0}, 0, {90, 70}, Strongest(1, 0)));
        });
        EXPECT_EQ(preview.Request(RequestFor(source, client, {0, 0}, 0, {30, 30}, Defaults())), 2u);
        preview.WaitIdle();
        const std::vector<uint64_t> seen = log.Seen();
        const auto newerFrames = std::count(seen.begin(), seen.end(), newer.load());
        EXPECT_EQ(newerFrames, c.Quick ? 2 : 1);
        EXPECT_TRUE(preview.Frame().Exact);
        EXPECT_EQ(preview.Frame().Generation, newer.load());
    }
}

}  // namespace

namespace {

// In linear light the preview decodes the picture's own curves, as the make does.
TEST(LivePreview, LinearLightFramesUseThePicturesProfile)
{
    TLivePreview preview;
    preview.SetCoarseFrames(false);
    const auto source = std::make_shared<const TBitmap>(test::GradientPicture(320, 200));
    const TRect client{0, 0, 320, 240};
    TZoomSettings settings = Strongest(0.4L, 3);
    settings.LinearLight = true;
    TPreviewRequest request = RequestFor(source, client, {0, 0}, 0, {120, 90}, settings);
    request.Make.Profile = test::AdobeRgbProfile();
    const TMakeRequest make = request.Make;
    const uint64_t generation = preview.Request(std::move(request));
    preview.WaitIdle();
    const TPreviewFrame frame = preview.Frame();
    EXPECT_EQ(frame.Generation, generation);
    ASSERT_TRUE(frame.Bitmap);
    const TBitmap expected = ZoomMake(*source, make, settings);
    EXPECT_TRUE(*frame.Bitmap == expected);
    TMakeRequest srgb = make;
    srgb.Profile.clear();
    EXPECT_FALSE(*frame.Bitmap == ZoomMake(*source, srgb, settings));
}

}  // namespace
