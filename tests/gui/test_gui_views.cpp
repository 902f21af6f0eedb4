// The paint panel and the Src and Dst views: partial repaints, letterboxes,
// the XOR-drawn marker and where the looks apply.
#include <QTabWidget>

#include "GuiTestSupport.h"
#include "PaintPanel.h"
#include "codec/PictureFormat.h"
#include "geometry/FitGeometry.h"
#include "look/ViewFilter.h"
#include "metadata/SegmentStore.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class ViewsTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        ShowForm();
        Form->resize(428, 418);
        QApplication::processEvents();
        Client = SrcPanel()->ClientRect();
    }

    TBitmap SubRect(const TBitmap& full, const TRect& r)
    {
        TBitmap part(r.Width(), r.Height());
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) part.ScanLine(y)[x] = full.Pixel(r.Left + x, r.Top + y);
        return part;
    }

    // A partial paint draws exactly what the full paint draws there.
    void ExpectPartialPaintsMatch(TPaintPanel* panel)
    {
        const TBitmap full = panel->PaintArea(Client);
        const TRect areas[] = {{150, 120, 231, 201},
                               {0, 0, 37, 29},
                               {17, 3, 400, 40},
                               {211, 150, 212, 151},
                               {Client.Right - 60, Client.Bottom - 45, Client.Right, Client.Bottom}};
        for (const TRect& area : areas) {
            EXPECT_TRUE(panel->PaintArea(area) == SubRect(full, area))
                << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom;
        }
    }

    TRect Client;
};

TEST_F(ViewsTest, PartialRepaintDrawsThePictureAtTheSamePlace)
{
    State().Source() = GradientPicture(900, 600);
    ExpectPartialPaintsMatch(SrcPanel());  // whole view, marker over it
    Action("ActionViewAffectSrc")->setChecked(true);
    Action("ActionViewSepia")->setChecked(true);
    ExpectPartialPaintsMatch(SrcPanel());  // with a look
    State().Aspect() = TPoint{16, 9};
    State().CropShift() = 40;
    ExpectPartialPaintsMatch(SrcPanel());  // crop view
    State().Result() = NoisePicture(300, 500);
    ExpectPartialPaintsMatch(DstPanel());
}

TEST_F(ViewsTest, WholeViewIsLetterboxedToThePicture)
{
    Action("ActionViewSpotMarker")->trigger();  // hide the marker
    State().Source() = TBitmap(300, 200);
    State().Source().Fill(0x00102030);
    const TBitmap frame = SrcPanel()->PaintArea(Client);
    const TRect fitted = FitBitmapRect(Client, Form->SourceBitmap());
    const uint32_t background = SrcPanel()->Color();
    int inside = 0, outside = 0;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            const bool in = x >= fitted.Left && x < fitted.Right && y >= fitted.Top && y < fitted.Bottom;
            (in ? inside : outside) += frame.Pixel(x, y) == (in ? 0x00102030u : background);
        }
    EXPECT_EQ(inside, fitted.Width() * fitted.Height());
    EXPECT_EQ(outside, frame.Width() * frame.Height() - fitted.Width() * fitted.Height());
    EXPECT_GT(outside, 0);
}

TEST_F(ViewsTest, CropViewShowsOnlyTheCropWindow)
{
    Action("ActionViewSpotMarker")->trigger();
    // A 3:2 picture whose rows are numbered in their colour, viewed at 16:9:
    // the top and bottom are cut off, and the shift chooses which rows show.
    TBitmap picture(600, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) picture.ScanLine(y)[x] = RgbWord(y / 2, y % 2 ? 255 : 0, 0);
    State().Source() = picture;
    State().Aspect() = TPoint{16, 9};
    const TRect fitted = FitRect(Client, 16, 9);
    const uint32_t background = SrcPanel()->Color();

    for (const int shift : {0, 1000, -1000}) {
        State().CropShift() = shift;
        const TBitmap frame = SrcPanel()->PaintArea(Client);
        for (int y = 0; y < frame.Height(); ++y) {
            const bool in = y >= fitted.Top && y < fitted.Bottom;
            for (int x : {0, fitted.Left, frame.Width() / 2, fitted.Right - 1, frame.Width() - 1}) {
                const bool inside = in && x >= fitted.Left && x < fitted.Right;
                if (!inside) {
                    EXPECT_EQ(frame.Pixel(x, y), background) << x << "," << y << " shift " << shift;
                }
            }
        }
        // The crop window is 600 x 337 rows of the 400; its first row on the
        // screen is row 31 (centred), 0 (shift past the top) or 63 (bottom).
        const int firstRow = shift == 0 ? (400 - 337) / 2 : shift > 0 ? 0 : 400 - 337;
        const int shownRow = RedOf(frame.Pixel(frame.Width() / 2, fitted.Top)) * 2;
        EXPECT_NEAR(shownRow, firstRow, 2) << "shift " << shift;
    }
}

TEST_F(ViewsTest, LooksApplyToDstAlwaysAndToSrcOnlyWhenAsked)
{
    Action("ActionViewSpotMarker")->trigger();
    State().Source() = GradientPicture(400, 300);
    State().Result() = GradientPicture(400, 300);
    const TBitmap plainSrc = SrcPanel()->PaintArea(Client);
    const TBitmap plainDst = DstPanel()->PaintArea(DstPanel()->ClientRect());

    Action("ActionViewBW")->setChecked(true);  // code 10000: full grey
    EXPECT_TRUE(SrcPanel()->PaintArea(Client) == plainSrc);
    TBitmap grey = plainDst;
    MakeViewBitmapRect(&grey, FitBitmapRect(DstPanel()->ClientRect(), Form->ResultBitmap()), 10000, 0);
    EXPECT_TRUE(DstPanel()->PaintArea(DstPanel()->ClientRect()) == grey);
    EXPECT_FALSE(grey == plainDst);

    Action("ActionViewAffectSrc")->setChecked(true);
    TBitmap greySrc = plainSrc;
    MakeViewBitmapRect(&greySrc, FitBitmapRect(Client, Form->SourceBitmap()), 10000, 0);
    EXPECT_TRUE(SrcPanel()->PaintArea(Client) == greySrc);
}

TEST_F(ViewsTest, MarkerIsAnXorCircleThatShowsOnAnyPicture)
{
    State().Source() = TBitmap();  // empty: the panel shows its background
    const uint32_t background = SrcPanel()->Color();
    const TBitmap frame = SrcPanel()->PaintArea(Client);
    const QRect marker = Marker()->geometry();
    int inverted = 0;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            const uint32_t pixel = frame.Pixel(x, y);
            if (pixel == background) continue;
            EXPECT_EQ(pixel, background ^ 0x00FFFFFFu);
            EXPECT_TRUE(marker.contains(x, y)) << x << "," << y;
            ++inverted;
        }
    // A dotted ring two pixels wide round a 49-pixel circle: about half of 2 x 147.
    EXPECT_GT(inverted, 100);
    EXPECT_LT(inverted, 200);
    // The centre and the corners of the marker's square stay untouched.
    EXPECT_EQ(frame.Pixel(marker.center().x(), marker.center().y()), background);
    EXPECT_EQ(frame.Pixel(marker.left(), marker.top()), background);
}

TEST(XorEllipseTest, DrawingTwiceRestoresAndClippingKeepsTheShape)
{
    const TBitmap picture = NoisePicture(80, 70, 7);
    TBitmap twice = picture;
    DrawXorEllipse(twice, TRect{10, 5, 59, 54}, 2, true, 0x00FFFFFF);
    EXPECT_FALSE(twice == picture);
    DrawXorEllipse(twice, TRect{10, 5, 59, 54}, 2, true, 0x00FFFFFF);
    EXPECT_TRUE(twice == picture);

    // The same ellipse drawn into a bitmap that starts 20 pixels further in.
    TBitmap whole = picture;
    DrawXorEllipse(whole, TRect{10, 5, 59, 54}, 2, true, 0x00FFFFFF);
    TBitmap part(60, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) part.ScanLine(y)[x] = picture.Pixel(x + 20, y + 20);
    DrawXorEllipse(part, TRect{-10, -15, 39, 34}, 2, true, 0x00FFFFFF);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(part.Pixel(x, y), whole.Pixel(x + 20, y + 20)) << x << "," << y;
    // The fourth byte is carried through.
    TBitmap fourth(49, 49);
    fourth.Fill(0xAB000000u);
    DrawXorEllipse(fourth, TRect{0, 0, 49, 49}, 2, false, 0x00FFFFFF);
    EXPECT_EQ(fourth.Pixel(24, 0), 0xABFFFFFFu);
    EXPECT_EQ(fourth.Pixel(24, 24), 0xAB000000u);
}

TEST_F(ViewsTest, PanelPaintsThroughItsOwnEventToo)
{
    State().Source() = GradientPicture(900, 600);
    // grab() drives paintEvent; the screen then shows what PaintArea computes.
    const QImage shown = SrcPanel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TBitmap frame = SrcPanel()->PaintArea(Client);
    ASSERT_EQ(shown.width(), frame.Width());
    ASSERT_EQ(shown.height(), frame.Height());
    int differing = 0;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            differing += (shown.pixel(x, y) & 0x00FFFFFFu) != (frame.Pixel(x, y) & 0x00FFFFFFu);
    EXPECT_EQ(differing, 0);
}

TEST_F(ViewsTest, ColourManagedViewShowsAnAdobeRgbPictureInDisplayColours)
{
    Action("ActionViewSpotMarker")->trigger();
    // Adobe RGB (128, 64, 32) is sRGB (146.15, 61.77, 23.43), worked by hand
    // from the two spaces' primaries (tests/core/test_looks.cpp).
    TBitmap picture(300, 200);
    picture.Fill(RgbWord(128, 64, 32));
    TPictureMetadata metadata;
    metadata.Icc = AdobeRgbProfile();
    const TRect fitted = FitBitmapRect(Client, picture);
    const TRect dstFitted = FitBitmapRect(DstPanel()->ClientRect(), picture);

    // The plain picture, no profile: what the view shows when it is off.
    State().Source() = picture;
    State().Result() = picture;
    const TBitmap plainSrc = SrcPanel()->PaintArea(Client);
    const TBitmap plainDst = DstPanel()->PaintArea(DstPanel()->ClientRect());
    ASSERT_EQ(plainSrc.Pixel(fitted.Left, fitted.Top), RgbWord(128, 64, 32));

    State().Store() = SegmentStoreOfMetadata(metadata);
    ASSERT_TRUE(Action("ActionViewColourManaged")->isChecked());
    const TBitmap managed = SrcPanel()->PaintArea(Client);
    const uint32_t background = SrcPanel()->Color();
    int converted = 0, kept = 0;
    for (int y = 0; y < managed.Height(); ++y)
        for (int x = 0; x < managed.Width(); ++x) {
            const uint32_t pixel = managed.Pixel(x, y);
            if (x >= fitted.Left && x < fitted.Right && y >= fitted.Top && y < fitted.Bottom)
                converted += std::abs(RedOf(pixel) - 146) <= 1 && std::abs(GreenOf(pixel) - 62) <= 1 &&
                             std::abs(BlueOf(pixel) - 23) <= 1;
            else
                kept += pixel == background;  // the letterbox keeps the panel's colour
        }
    EXPECT_EQ(converted, fitted.Width() * fitted.Height());
    EXPECT_EQ(kept, managed.Width() * managed.Height() - fitted.Width() * fitted.Height());
    const TBitmap managedDst = DstPanel()->PaintArea(DstPanel()->ClientRect());
    EXPECT_EQ(managedDst.Pixel(dstFitted.Left + 5, dstFitted.Top + 5), managed.Pixel(fitted.Left + 5, fitted.Top + 5));
    ExpectPartialPaintsMatch(SrcPanel());

    // Save with the view on and off: the file holds the picture's own numbers.
    const std::string on = Dir.File("on.png"), off = Dir.File("off.png");
    Form->SaveResultTo(QString::fromStdString(on));
    WaitForWork();
    Action("ActionViewColourManaged")->trigger();
    EXPECT_FALSE(Action("ActionViewColourManaged")->isChecked());
    EXPECT_TRUE(SrcPanel()->PaintArea(Client) == plainSrc);
    EXPECT_TRUE(DstPanel()->PaintArea(DstPanel()->ClientRect()) == plainDst);
    Form->SaveResultTo(QString::fromStdString(off));
    WaitForWork();
    ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    EXPECT_EQ(ReadBytes(on), ReadBytes(off));

    // On again: an sRGB display profile given as bytes converts the same way,
    // and a picture whose profile is the display's is shown as it is.
    Action("ActionViewColourManaged")->trigger();
    EXPECT_TRUE(SrcPanel()->PaintArea(Client) == managed);
    Form->SetDisplayProfile(metadata.Icc);
    EXPECT_TRUE(SrcPanel()->PaintArea(Client) == plainSrc);
}

// The first view of a picture being opened: its reduced look (here 1/4 of a
// 1200 x 800 picture, rows numbered in their red) lands where the whole
// picture will show, whole or as the crop window, letterboxed as it will be;
// a partial repaint draws the same pixels there.
TEST(FirstViewTest, TheLookLandsWhereTheWholePictureWillShow)
{
    TBitmap reduced(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) reduced.ScanLine(y)[x] = RgbWord(y, 128, 0);
    const TPoint full{1200, 800};
    const TRect client{0, 0, 400, 300};
    const uint32_t background = 0x00ABCDEF;
    struct Case {
        TPoint Aspect;
        int32_t Shift;
        int FirstRow;  // of the whole picture, at the top of the shown place
    };
    // 16:9 on 1200 x 800 keeps 675 rows: centred from row 62, or pinned to the top or bottom.
    const Case cases[] = {{{0, 0}, 0, 0}, {{16, 9}, 0, 62}, {{16, 9}, 1000, 0}, {{16, 9}, -1000, 125}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Aspect.X << ":" << c.Aspect.Y << " shift " << c.Shift);
        TBitmap canvas(400, 300);
        canvas.Fill(background);
        PaintFirstView(canvas, client, client, reduced, full, c.Aspect, c.Shift, 0, 0);
        const TRect place = c.Aspect.X ? FitRect(client, c.Aspect.X, c.Aspect.Y) : FitRect(client, full.X, full.Y);
        for (int y = 0; y < 300; ++y)
            for (int x : {0, place.Left - 1, place.Left, 200, place.Right - 1, place.Right, 399}) {
                if (x < 0 || x >= 400) continue;
                const bool inside = x >= place.Left && x < place.Right && y >= place.Top && y < place.Bottom;
                EXPECT_EQ(canvas.Pixel(x, y) == background, !inside) << x << "," << y;
            }
        EXPECT_NEAR(RedOf(canvas.Pixel(200, place.Top)) * 4, c.FirstRow, 4);

        const TRect update{100, 50, 250, 200};
        TBitmap part(update.Width(), update.Height());
        part.Fill(background);
        PaintFirstView(part, update, client, reduced, full, c.Aspect, c.Shift, 0, 0);
        for (int y = update.Top; y < update.Bottom; ++y)
            for (int x = update.Left; x < update.Right; ++x)
                ASSERT_EQ(part.Pixel(x - update.Left, y - update.Top), canvas.Pixel(x, y)) << x << "," << y;
    }
}

}  // namespace
