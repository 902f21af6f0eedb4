// Pictures entering the window: Open, a dropped file, Paste, and the command
// line's file; what each door leaves behind.
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include <cstring>
#include <filesystem>

#include "GuiTestSupport.h"
#include "PaintPanel.h"
#include "base/Streams.h"
#include "codec/Bmp.h"
#include "codec/JpegCodec.h"
#include "codec/PictureWriter.h"
#include "metadata/JpegSegment.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Drives the main window through each way a picture can come in and checks what is replaced, kept
// or emptied. The helpers build DIB and BMP bytes by hand, so the paste tests control header size,
// masks, colour table and row order. Tests usually put known values into the window's state, start
// a command, wait for the background work, then compare picture, store, marker, page and names
// with those values. A check made before the wait would still see the old picture. Expected
// pictures come from the same seeded noise calls, so a test can rebuild one instead of keeping it.
std::vector<TJpegSegment> StoreOf(const std::string& path) { return ReadSegmentStoreFile(path).Segments(); }

// Little-endian writers for the DIBs the paste tests build by hand.
void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    // Only the low 16 bits of the value are written; anything above them is dropped without
    // notice.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    // Lowest byte first: 2835 is 0x0B13 and goes out as 13 0B 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The paste tests fill this by position, so the order of the fields matters: a new field belongs
// at the end. BitCount has to be a whole number of bytes, because BuildDib writes BitCount / 8
// bytes for a pixel.
struct DibSpec {
    int32_t Width = 0;
    int32_t Height = 0;  // negative: top-down
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    uint32_t HeaderSize = 40;
    // Written to the header as given and not checked against Table. With 8 bits a 0 stands for the
    // full 256 entries, so Table must then hold 256.
    uint32_t ColoursUsed = 0;
    std::vector<uint32_t> Table;  // colour table entries as stored (0x00RRGGBB)
    std::vector<uint32_t> Masks;  // red, green, blue (after a 40-byte header, or inside a longer one)
};

// The header, the colour table or masks, then rows of packed values: value
// (x, y) for 8 bits is an index, for 24 and 32 bits the stored word.
std::vector<uint8_t> BuildDib(const DibSpec& spec, const std::function<uint32_t(int, int)>& value)
{
    std::vector<uint8_t> b;
    Put32(b, spec.HeaderSize);
    Put32(b, uint32_t(spec.Width));
    // The cast keeps the sign bits: a height of -2 is stored as 0xFFFFFFFE, which a reader taking
    // a signed value sees as -2 again.
    Put32(b, uint32_t(spec.Height));
    Put16(b, 1);
    Put16(b, spec.BitCount);
    Put32(b, spec.Compression);
    Put32(b, 0);  // image size
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, spec.ColoursUsed);
    Put32(b, 0);
    if (spec.HeaderSize > 40) {
        for (uint32_t mask : spec.Masks) Put32(b, mask);
        // The masks start at byte 40 of the longer header and end at 52; zeros fill the rest. The
        // pixels of a 124-byte header therefore start at 124, while masks behind a 40-byte header
        // push them to 52.
        b.resize(spec.HeaderSize, 0);
    } else {
        for (uint32_t mask : spec.Masks) Put32(b, mask);
    }
    for (uint32_t entry : spec.Table) Put32(b, entry);
    const int32_t rows = std::abs(spec.Height);
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits: (72 + 31) / 32 * 4 =
    // 12 bytes for 9 used. Five pixels of 8 bits: (40 + 31) / 32 * 4 = 8 bytes for 5 used.
    const std::size_t stride = (std::size_t(spec.Width) * spec.BitCount + 31) / 32 * 4;
    for (int32_t r = 0; r < rows; ++r) {
        // Stored rows run bottom-up unless the height is negative.
        const int y = spec.Height < 0 ? r : rows - 1 - r;
        const std::size_t start = b.size();
        for (int x = 0; x < spec.Width; ++x) {
            const uint32_t v = value(x, y);
            // Low byte first, so a 24-bit pixel is the word without its top byte, and an 8-bit
            // pixel is the index alone.
            for (int i = 0; i < spec.BitCount / 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
        }
        b.resize(start + stride, 0);
    }
    return b;
}

QByteArray BytesOf(const std::vector<uint8_t>& bytes)
{
    // This QByteArray constructor copies the bytes, so a temporary vector may be passed in.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A BMP file around a packed DIB, as the clipboard's image/bmp data.
QByteArray BmpFileOf(const std::vector<uint8_t>& dib, uint32_t bitsOffset)
{
    std::vector<uint8_t> file = {'B', 'M'};
    Put32(file, uint32_t(14 + dib.size()));
    Put32(file, 0);
    // The file header takes 2 + 4 + 4 + 4 = 14 bytes. bitsOffset counts from the start of the DIB,
    // so a plain 40-byte header gives 54 here.
    Put32(file, 14 + bitsOffset);
    file.insert(file.end(), dib.begin(), dib.end());
    return BytesOf(file);
}

void PutBmpOnClipboard(const QByteArray& data)
{
    // No delete is needed: setMimeData hands the object over to the clipboard.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/bmp"), data);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Holds Shift down for the window's key state, as a user's finger would.
class ShiftHeld {
public:
    explicit ShiftHeld(QWidget* window) : FWindow(window)
    {
        QTest::keyPress(FWindow, Qt::Key_Shift, Qt::ShiftModifier);
    }
    // Releasing in the destructor also covers a test that leaves early on a failed ASSERT;
    // otherwise Shift would stay down for whatever runs next.
    ~ShiftHeld() { QTest::keyRelease(FWindow, Qt::Key_Shift, Qt::NoModifier); }

private:
    QWidget* FWindow;
};

class IntakeTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        ShowForm();
    }

    // The place a 49-pixel marker has when centred, rounded down: a panel 420 wide gives (420 -
    // 49) / 2 = 185. It is worked out on each call, so it follows the panel's present size.
    QPoint CentredMarker() const { return QPoint((SrcPanel()->width() - 49) / 2, (SrcPanel()->height() - 49) / 2); }

    // A state worth keeping, so that each door's effects show against it.
    void MessUp()
    {
        // Seeds 5 and 6 keep source and result apart. Later checks rebuild these pictures with the
        // same arguments, so a change here must be made there too.
        State().Source() = NoisePicture(30, 20, 5);
        State().Result() = NoisePicture(30, 20, 6);
        const uint8_t block[] = {'E', 'x', 'i', 'f', 0, 0, 1, 2, 3};
        // Exactly one segment, an APP1 block with the Exif signature and three filler bytes. The
        // refused paste counts on finding one segment afterwards.
        State().Store().Assign({{0xE1, std::vector<uint8_t>(block, block + sizeof block)}});
        // Any value but 0 would do to tell the doors apart: opening a file keeps the shift,
        // pasting sets it to 0.
        State().CropShift() = 7;
        Action("ActionViewBW")->setChecked(true);
        Marker()->move(3, 4);
        // Hidden on purpose: opening a file must show the marker again, whereas a paste leaves its
        // visibility alone.
        Marker()->setVisible(false);
        Pages()->setCurrentIndex(2);
    }

    std::string Photo = PhotoPath("Nikon_D1X.jpg");
};

TEST_F(IntakeTest, OpeningAFileReplacesThePictureAndRefillsTheStore)
{
    const std::string bmpPath = Dir.File("picture.bmp");
    const TBitmap bmpPicture = NoisePicture(33, 17, 9);
    WriteBytes(bmpPath, WriteBmp(bmpPicture));

    struct Case {
        std::string Path;
        TPoint Size;
        std::vector<TJpegSegment> Store;
    };
    const Case cases[] = {
        {Photo, {600, 391}, StoreOf(Photo)},
        {bmpPath, {33, 17}, {}},  // not a JPEG: the store ends up empty
    };
    // If the photo had no segments, a load that merely emptied the store would pass the first
    // case.
    ASSERT_FALSE(cases[0].Store.empty());
    for (const Case& c : cases) {
        MessUp();
        Form->LoadPicture(QString::fromStdString(c.Path));
        WaitForWork();
        const TBitmap& source = Form->SourceBitmap();
        EXPECT_EQ((TPoint{source.Width(), source.Height()}), c.Size) << c.Path;
        EXPECT_EQ(State().Store().Segments(), c.Store) << c.Path;
        EXPECT_TRUE(Form->ResultBitmap().Empty());
        EXPECT_EQ(State().CropShift(), 7) << "the crop shift is kept";
        EXPECT_FALSE(Action("ActionViewBW")->isChecked());
        EXPECT_EQ(Marker()->pos(), CentredMarker());
        EXPECT_TRUE(Marker()->isVisible());
        EXPECT_EQ(Pages()->currentIndex(), 0);
        // A load that succeeds sets both names. A failed one changes only the open name, and a
        // paste empties it.
        EXPECT_EQ(Form->OpenFileName().toStdString(), c.Path);
        EXPECT_EQ(Form->SaveFileName().toStdString(), c.Path);
    }
    TBitmap expected = bmpPicture;  // a 24-bit file: the fourth byte reads as 0
    for (std::size_t i = 0; i < expected.PixelCount(); ++i) expected.Bits()[i] &= 0x00FFFFFF;
    // The loop ended with the BMP, so that is the picture still held here. Reordering the cases
    // would break this comparison.
    EXPECT_EQ(Form->SourceBitmap(), expected);
    EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
}

TEST_F(IntakeTest, AFileThatFailsToLoadChangesNothingHeld)
{
    const std::string damaged = Dir.File("damaged.jpg");
    std::vector<uint8_t> bytes = ReadBytes(Photo);
    // The first third still begins as a JPEG, so the failure comes from the missing rest and not
    // from an unknown format.
    bytes.resize(bytes.size() / 3);
    WriteBytes(damaged, bytes);
    const std::string unknown = Dir.File("picture.png");
    WriteBytes(unknown, {1, 2, 3});

    // Three ways to fail: a picture cut short, bytes of no known format, and a path where no file
    // was written.
    for (const std::string& path : {damaged, unknown, Dir.File("missing.jpg")}) {
        // Each round starts with a good load, because the failed one before it left its own path
        // as the open name.
        Form->LoadPicture(QString::fromStdString(Photo));
        WaitForWork();
        // Set after the wait, since a finished load empties the result and there would be nothing
        // left to see kept.
        State().Result() = NoisePicture(30, 20, 6);
        // A copy, not a reference: a reference would compare the window's picture with itself.
        const TBitmap source = Form->SourceBitmap();
        const std::vector<TJpegSegment> store = State().Store().Segments();
        Sink->Clear();

        RunGuarded([&] { Form->LoadPicture(QString::fromStdString(path)); });
        WaitForWork();
        ASSERT_EQ(Sink->Messages.size(), 1) << path;
        EXPECT_FALSE(Sink->Last().isEmpty());
        EXPECT_EQ(Form->SourceBitmap(), source) << path;
        EXPECT_EQ(Form->ResultBitmap(), NoisePicture(30, 20, 6)) << path;
        EXPECT_EQ(State().Store().Segments(), store) << "the Exif block of the result still held stays";
        EXPECT_EQ(Form->OpenFileName().toStdString(), path) << "the open dialog remembers the name";
        EXPECT_EQ(Form->SaveFileName().toStdString(), Photo);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "hourglass restored";
    }
}

TEST_F(IntakeTest, OpenDialogOffersThePictureFiltersAndLoadsTheChoice)
{
    QStringList filters;
    QString selectedFilter;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // One answer for each dialog, in order: the first picks the photo, the second cancels. The
    // values read from the first are kept in locals and checked once the dialog has gone.
    ModalAnswers answers({
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // A failed ASSERT leaves only this lambda, not the test; filters then stays empty and
            // the size check after the wait stops the test.
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            selectedFilter = dialog->selectedNameFilter();
            mode = dialog->fileMode();
            dialog->selectFile(QString::fromStdString(Photo));
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, through the public base
        },
        [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); },
    });
    Action("ActionFileOpen")->trigger();
    WaitForWork();
    ASSERT_EQ(filters.size(), 8);
    EXPECT_EQ(filters[0],
              QStringLiteral("すべてのファイル (*.jpg *.jpeg *.png *.tif *.tiff *.webp *.heic *.heif *.avif "
                             "*.bmp *.JPG *.JPEG *.PNG *.TIF *.TIFF *.WEBP *.HEIC *.HEIF *.AVIF *.BMP)"));
    EXPECT_EQ(filters[1], QStringLiteral("JPEG イメージファイル (*.jpg *.jpeg *.JPG *.JPEG)"));
    EXPECT_EQ(filters[2], QStringLiteral("PNG イメージファイル (*.png *.PNG)"));
    EXPECT_EQ(filters[3], QStringLiteral("TIFF イメージファイル (*.tif *.tiff *.TIF *.TIFF)"));
    EXPECT_EQ(filters[4], QStringLiteral("WebP イメージファイル (*.webp *.WEBP)"));
    EXPECT_EQ(filters[5], QStringLiteral("HEIF イメージファイル (*.heic *.heif *.avif *.HEIC *.HEIF *.AVIF)"));
    EXPECT_EQ(filters[6], QStringLiteral("ビットマップ (*.bmp *.BMP)"));
    EXPECT_EQ(filters[7], QStringLiteral("All Files (*)"));
    EXPECT_EQ(selectedFilter, filters[0]);
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(Form->SourceBitmap().Width(), 600);

    // Cancelling the dialog changes nothing.
    const TBitmap before = Form->SourceBitmap();
    // The load just done emptied the result, so a new one is needed to show that cancelling keeps
    // it.
    State().Result() = NoisePicture(8, 8);
    Action("ActionFileOpen")->trigger();
    WaitForWork();
    EXPECT_EQ(answers.Answered(), 2);
    EXPECT_EQ(Form->SourceBitmap(), before);
    EXPECT_FALSE(Form->ResultBitmap().Empty());
    EXPECT_TRUE(Sink->Messages.isEmpty());
}

// A drop opens the first dropped file that is a picture by its content,
// whatever its name says; with none, one message and nothing changes.
TEST_F(IntakeTest, DropTakesTheFirstPictureByItsContent)
{
    const std::string upper = Dir.File("photo.JPG");
    std::filesystem::copy_file(Photo, upper);
    const std::string misnamed = Dir.File("photo.txt");  // a JPEG under another name
    std::filesystem::copy_file(Photo, misnamed);
    const std::string png = Dir.File("small.png");
    // Twelve pixels wide against the photo's 600: the width alone tells which dropped file was
    // opened.
    WriteBytes(png, EncodePicture(NoisePicture(12, 8, 3), TPictureFormat::Png));
    const std::string text = Dir.File("notes.jpg");  // text under a picture's name
    WriteBytes(text, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    auto name = [](const std::string& path) { return QString::fromStdString(path); };

    struct Case {
        QStringList Names;
        int Width;  // 0: refused with the message
    };
    // Files that cannot be used stand before good ones in two rows, which shows that they are
    // passed over without a message as long as some picture follows.
    const Case cases[] = {
        {{name(upper)}, 600},
        {{name(misnamed)}, 600},
        {{name(png)}, 12},
        {{name(text), name(png), name(upper)}, 12},  // the first picture of several
        {{name(Dir.File("missing.jpg")), name(upper)}, 600},
        {{name(text)}, 0},
        {{name(Dir.Path().string())}, 0},  // a folder
        {{name(Dir.File("missing.jpg"))}, 0},
    };
    for (const Case& c : cases) {
        MessUp();
        Sink->Clear();
        DropFiles(*Form, c.Names);
        WaitForWork();
        if (c.Width == 0) {
            EXPECT_EQ(Sink->Messages,
                      QStringList{"accept only picture files (JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF, BMP)"})
                << c.Names.join(' ').toStdString();
            EXPECT_EQ(Form->SourceBitmap(), NoisePicture(30, 20, 5)) << "nothing changes";
            EXPECT_EQ(State().CropShift(), 7);
        } else {
            EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
            EXPECT_EQ(Form->SourceBitmap().Width(), c.Width) << c.Names.join(' ').toStdString();
        }
    }
}

// The decode runs in the background: the picture held stays until the new
// one is whole, and an open while one runs supersedes it.
TEST_F(IntakeTest, AnOpenKeepsThePictureHeldUntilItEndsAndANewerOpenWins)
{
    const TBitmap held = NoisePicture(30, 20, 5);
    State().Source() = held;
    Form->LoadPicture(QString::fromStdString(Photo));
    EXPECT_TRUE(Form->WorkUnderWay());
    EXPECT_EQ(Form->SourceBitmap(), held);
    const std::string newer = PhotoPath("Sony_D700.jpg");  // 672 x 512
    // Started before any wait, so the first open is still under way. The sizes, 600 x 391 and 672
    // x 512, show which one won.
    Form->LoadPicture(QString::fromStdString(newer));
    WaitForWork();
    EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    EXPECT_EQ(Form->SourceBitmap().Width(), 672);
    EXPECT_EQ(Form->SourceBitmap().Height(), 512);
    EXPECT_EQ(Form->SaveFileName().toStdString(), newer);
    // The superseded open's outcome, had it come late, would have put it back.
    QTest::qWait(100);
    EXPECT_EQ(Form->SourceBitmap().Width(), 672);
}

// A big JPEG shows decoded reduced while it decodes whole; a make asked for
// meanwhile waits for the whole picture and makes it, never the reduced one
// (a quarter of the size here: the window's panel takes a 1/4 decode).
TEST_F(IntakeTest, AMakeAskedForDuringAnOpenWaitsForTheWholePicture)
{
    const std::vector<uint8_t> jpeg = EncodeJpeg(NoisePicture(1600, 1200, 21), 90);
    const std::string path = Dir.File("big.jpg");
    WriteBytes(path, jpeg);
    // JPEG loses detail, so the window's picture is compared with a decode of the same bytes and
    // not with the noise that was encoded.
    const TBitmap whole = DecodeJpeg(jpeg.data(), jpeg.size());
    // Half of 1600 is 800, so a panel with both sides below that can be filled from a reduced
    // decode. A larger panel might leave nothing reduced to test.
    ASSERT_LT(std::max(SrcPanel()->width(), SrcPanel()->height()), 800);
    State().Source() = NoisePicture(30, 20, 5);
    for (TAction* make : {Action("ActionBokeExecute"), Action("ActionBokePreview")}) {
        SCOPED_TRACE(make->objectName().toStdString());
        // Emptied for each command, so that a result found afterwards was made in this round.
        State().Result().Clear();
        Form->LoadPicture(QString::fromStdString(path));
        // Had the open already ended, the make would have nothing to wait for and the test would
        // prove nothing.
        ASSERT_TRUE(Form->WorkUnderWay());
        make->trigger();  // during the open: no "already running?", it waits
        WaitForWork();
        EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
        EXPECT_TRUE(Form->SourceBitmap() == whole);
        const TBitmap made = Form->ResultBitmap();
        ASSERT_FALSE(made.Empty());
        // The same make with the picture held gives the same pixels.
        make->trigger();
        WaitForWork();
        EXPECT_TRUE(Form->ResultBitmap() == made);
        // Only the full-size make has a size known beforehand; the preview's depends on the panel.
        if (make == Action("ActionBokeExecute")) {
            EXPECT_EQ(made.Width(), 1600);
            EXPECT_EQ(made.Height(), 1200);
        }
    }
}

TEST_F(IntakeTest, ADropOnTheWindowReachesTheDropHandler)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Photo))});
    const QPointF centre(Form->width() / 2.0, Form->height() / 2.0);
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and leaves ownership with the caller, so the events and the mime
    // data can live on the stack and the answer can be read straight away.
    QApplication::sendEvent(Form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form, &drop);
    WaitForWork();
    EXPECT_EQ(Form->SourceBitmap().Width(), 600);
    EXPECT_EQ(Form->SaveFileName().toStdString(), Photo);
}

struct PasteCase {
    const char* What;
    DibSpec Spec;
    // Counted from the start of the DIB; BmpFileOf adds its own header.
    uint32_t BitsOffset;
    std::function<uint32_t(int, int)> Stored;    // the value stored for pixel (x, y)
    std::function<uint32_t(int, int)> Expected;  // the pixel word it must give
};

// For i from 0 to 255 blue falls by one each step, so no two entries are alike and a wrong index
// shows as a wrong colour. Palette(10) has red 370 & 0xFF = 114, green 115 and blue 245.
uint32_t Palette(int i) { return RgbWord((i * 37) & 0xFF, (i * 11 + 5) & 0xFF, 255 - i); }

TEST_F(IntakeTest, PasteReadsPackedDibsOfEachLayout)
{
    const auto rgb = [](int x, int y) { return RgbWord(10 + x * 40, 20 + y * 50, 30 + x * 7 + y); };
    DibSpec topDown{3, -2, 24, 0, 40, 0, {}, {}};
    std::vector<uint32_t> table256, table16;
    for (int i = 0; i < 256; ++i) table256.push_back(Palette(i));
    for (int i = 0; i < 16; ++i) table16.push_back(Palette(i));
    DibSpec eightBit{5, 3, 8, 0, 40, 0, table256, {}};
    // The stored indices reach 4 * 3 + 2 = 14, inside the 16 entries. A reader that assumed 256
    // entries would look for the pixels 960 bytes too far on.
    DibSpec eightBitUsed16{5, 3, 8, 0, 40, 16, table16, {}};
    // Masks that swap red and blue, so a reader that skips them but keeps the
    // usual layout would show the wrong colours.
    const std::vector<uint32_t> swapped = {0x000000FF, 0x0000FF00, 0x00FF0000};
    DibSpec bitfields40{4, 2, 32, 3, 40, 0, {}, swapped};
    DibSpec bitfields124{4, 2, 32, 3, 124, 0, {}, swapped};
    // What is stored has red and blue exchanged, and reading through the masks undoes it. Pixel
    // (0, 0) is 10, 20, 30 and is stored as 0x001E140A; the red mask 0x000000FF picks out 0x0A,
    // which is 10 again.
    const auto swap = [rgb](int x, int y) {
        const uint32_t w = rgb(x, y);
        return RgbWord(BlueOf(w), GreenOf(w), RedOf(w));
    };

    const PasteCase cases[] = {
        {"24-bit top-down", topDown, 40, rgb, rgb},
        {"8-bit, colours used 0 (256 entries)", eightBit, 40 + 1024, [](int x, int y) { return uint32_t(x * 50 + y); },
         [](int x, int y) { return Palette(x * 50 + y); }},
        {"8-bit, colours used 16", eightBitUsed16, 40 + 64, [](int x, int y) { return uint32_t(x * 3 + y); },
         [](int x, int y) { return Palette(x * 3 + y); }},
        {"32-bit BITFIELDS after a 40-byte header", bitfields40, 52, swap, rgb},
        {"32-bit BITFIELDS inside a 124-byte header", bitfields124, 124, swap, rgb},
    };
    for (const PasteCase& c : cases) {
        MessUp();
        Sink->Clear();
        PutBmpOnClipboard(BmpFileOf(BuildDib(c.Spec, c.Stored), c.BitsOffset));
        Action("ActionEditPaste")->trigger();
        WaitForWork();
        ASSERT_TRUE(Sink->Messages.isEmpty()) << c.What << ": " << Sink->Last().toStdString();
        const TBitmap& source = Form->SourceBitmap();
        ASSERT_EQ(source.Width(), c.Spec.Width) << c.What;
        // The top-down case has height -2 in its header but gives a picture two rows high.
        ASSERT_EQ(source.Height(), std::abs(c.Spec.Height)) << c.What;
        for (int y = 0; y < source.Height(); ++y)
            for (int x = 0; x < source.Width(); ++x)
                EXPECT_EQ(source.Pixel(x, y), c.Expected(x, y)) << c.What << " at " << x << "," << y;
    }
}

TEST_F(IntakeTest, PasteEffectsWithAndWithoutShift)
{
    const TBitmap picture = NoisePicture(12, 9, 3);
    for (bool shift : {false, true}) {
        MessUp();
        // MessUp hides the marker; it is shown again here so that the check below can see it stay
        // visible.
        Marker()->setVisible(true);
        const std::vector<TJpegSegment> store = State().Store().Segments();
        PutBmpOnClipboard(BytesOf(WriteBmp(picture)));
        {
            std::unique_ptr<ShiftHeld> held;
            if (shift) held = std::make_unique<ShiftHeld>(Form);
            // Makes sure the simulated key reaches the window's own test for Shift; otherwise the
            // second round would quietly repeat the first.
            ASSERT_EQ(TMainWindowTestAccess::IsShiftDown(), shift);
            Action("ActionEditPaste")->trigger();
            // Waiting inside the braces keeps Shift down until the paste has finished, whenever
            // the key is looked at.
            WaitForWork();
        }
        EXPECT_FALSE(TMainWindowTestAccess::IsShiftDown());
        TBitmap expected = picture;
        for (std::size_t i = 0; i < expected.PixelCount(); ++i) expected.Bits()[i] &= 0x00FFFFFF;
        EXPECT_EQ(Form->SourceBitmap(), expected);
        EXPECT_TRUE(Form->ResultBitmap().Empty());
        EXPECT_EQ(State().CropShift(), 0);
        EXPECT_EQ(Pages()->currentIndex(), 0);
        EXPECT_TRUE(Action("ActionViewBW")->isChecked()) << "the View commands keep their state";
        EXPECT_TRUE(Marker()->isVisible());
        EXPECT_TRUE(Form->OpenFileName().isEmpty());
        if (shift) {
            // With Shift the store and the marker's place survive the paste; without it the store
            // is emptied and the marker centred. Everything checked above is the same both ways.
            EXPECT_EQ(State().Store().Segments(), store);
            EXPECT_EQ(Marker()->pos(), QPoint(3, 4));
        } else {
            EXPECT_TRUE(State().Store().Empty());
            EXPECT_EQ(Marker()->pos(), CentredMarker());
        }
    }
    // A hidden marker stays hidden.
    MessUp();
    // The clipboard still holds the picture from the last round, so nothing is put there again.
    Action("ActionEditPaste")->trigger();
    WaitForWork();
    EXPECT_FALSE(Marker()->isVisible());
}

TEST_F(IntakeTest, PasteTakesAnyPictureAndRefusesAnEmptyOrBrokenClipboard)
{
    // A picture from another program: its colours, the fourth byte 0.
    QImage image(3, 2, QImage::Format_ARGB32);
    // Half transparent, so the later check that the fourth byte is 0 shows the alpha being
    // dropped.
    image.fill(QColor(200, 100, 50, 128));
    image.setPixel(2, 1, qRgba(1, 2, 3, 255));
    QGuiApplication::clipboard()->setImage(image);
    MessUp();
    Action("ActionEditPaste")->trigger();
    WaitForWork();
    ASSERT_EQ(Form->SourceBitmap().Width(), 3);
    EXPECT_EQ(Form->SourceBitmap().Pixel(2, 1), RgbWord(1, 2, 3));
    EXPECT_EQ(Form->SourceBitmap().Pixel(0, 0) >> 24, 0u);

    // Nothing on the clipboard; a BMP whose header claims more than it holds.
    std::vector<uint8_t> truncated = WriteBmp(NoisePicture(40, 30));
    // Rows of 40 pixels at three bytes take 120 bytes, so 30 rows need 3600; 200 bytes hold less
    // than two of them.
    truncated.resize(200);
    const QByteArray broken[] = {QByteArray(), BytesOf(truncated)};
    // Matched by index with the clipboard contents. A null entry means that one message must come
    // but its wording is left open.
    const char* messages[] = {"Unsupported Clipboard Format", nullptr};
    for (int i = 0; i < 2; ++i) {
        if (broken[i].isEmpty())
            QGuiApplication::clipboard()->clear();
        else
            PutBmpOnClipboard(broken[i]);
        MessUp();
        Sink->Clear();
        Action("ActionEditPaste")->trigger();
        WaitForWork();
        ASSERT_EQ(Sink->Messages.size(), 1);
        if (messages[i]) {
            EXPECT_EQ(Sink->Last(), QString::fromLatin1(messages[i]));
        }
        EXPECT_EQ(Form->SourceBitmap(), NoisePicture(30, 20, 5));
        EXPECT_FALSE(Form->ResultBitmap().Empty());
        EXPECT_EQ(State().Store().Segments().size(), 1u);
        EXPECT_EQ(State().CropShift(), 7);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

}  // namespace
