// Picture intake, the make commands, save and copy of the main window.
//
// Every picture operation is the core's; this file gathers the parameters
// from the widgets, hands the work to the background runner and shows the
// outcome when it comes back. One job runs at a time; while it runs the
// commands that would touch the pictures it reads wait (an open supersedes
// an open).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "AppWindows.h"
#include "BackgroundWork.h"
#include "CancelDialog.h"
#include "Guards.h"
#include "MainWindow.h"
#include "PaintPanel.h"
#include "ShowMessage.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "base/ScopeExit.h"
#include "codec/Bmp.h"
#include "codec/PictureLoader.h"
#include "codec/PictureWriter.h"
#include "codec/ResultWriter.h"
#include "geometry/FitGeometry.h"
#include "geometry/RotateBitmap.h"
#include "look/ViewFilter.h"
#include "metadata/JpegSegment.h"
#include "metadata/SegmentStore.h"
#include "zoom/DeepMake.h"
#include "zoom/MakePlan.h"
#include "zoom/ZoomMake.h"
#include "zoom/ZoomParameters.h"

namespace velmora {

namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;
// A new caption makes the window manager redraw the title bar, which on two
// cores takes time from the workers: during a make it changes at most this often.
constexpr auto kCaptionInterval = std::chrono::milliseconds(100);
// The window's makes run on two workers, leaving the window's own thread its share.
constexpr int32_t kWindowWorkers = 2;
// An open, save or copy shows the progress box only when it lasts longer
// than this: a small picture's work passes without a flash.
constexpr int kBusyBoxDelayMs = 400;

// The engine's host on the make's thread: progress goes to the window
// through the runner, and the runner's cancel flag stops the workers. A make
// that is the first of parts equal parts of a job reports its rows as that
// part of the job's progress.
class TMakeJobHost : public IZoomRunHost {
public:
    explicit TMakeJobHost(TBackgroundWork::TJob& job, int32_t parts = 1) : FJob(job), FParts(parts) {}
    void ShowProgress(int32_t rows, int32_t total) override { FJob.Report(rows, total * FParts); }
    bool CancelRequested() override { return FJob.Cancelled(); }
    void Poll() override {}  // the window's own loop runs meanwhile
    void RunEnded() override {}

private:
    TBackgroundWork::TJob& FJob;
    int32_t FParts;
};

// Memory for a result of that size (a full-size result of picture), its
// pages mapped now, off the window's thread: a make then writes into mapped
// memory instead of paying a page fault per page of the result while it is
// timed.
TBitmap ResultMemoryFor(int32_t width, int32_t height)
{
    TBitmap memory;
    memory.SetSize(width, height);
    return memory;
}

TBitmap ResultMemoryFor(const TBitmap& picture) { return ResultMemoryFor(picture.Width(), picture.Height()); }

// The open dialog's choices: all supported files (preselected), a filter per
// family, all files. The capital patterns are for native file dialogs that
// match case-sensitively, where DSC_0001.JPG would not show.
QString PictureFilter(const char* description, const char* patterns)
{
    return QCoreApplication::translate("velmora::TMainWindow", description) +
           QStringLiteral(" (%1)").arg(QLatin1String(patterns));
}

QStringList PictureFilters()
{
    return {
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "すべてのファイル"),
                      "*.jpg *.jpeg *.png *.tif *.tiff *.webp *.heic *.heif *.avif *.bmp "
                      "*.JPG *.JPEG *.PNG *.TIF *.TIFF *.WEBP *.HEIC *.HEIF *.AVIF *.BMP"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "JPEG イメージファイル"), "*.jpg *.jpeg *.JPG *.JPEG"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "PNG イメージファイル"), "*.png *.PNG"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "TIFF イメージファイル"), "*.tif *.tiff *.TIF *.TIFF"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "WebP イメージファイル"), "*.webp *.WEBP"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "HEIF イメージファイル"),
                      "*.heic *.heif *.avif *.HEIC *.HEIF *.AVIF"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "ビットマップ"), "*.bmp *.BMP"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "All Files"), "*"),
    };
}

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

TScalePosition SliderOf(const TSlider* bar) { return TScalePosition{bar->Position(), bar->Min(), bar->Max()}; }

// Our picture as a QImage other programs can paste (opaque RGB).
QImage ImageOf(const TBitmap& bitmap)
{
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (image.isNull()) throw EFormatError("not enough memory for the clipboard picture");
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint32_t* from = bitmap.ScanLine(y);
        auto* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int32_t x = 0; x < bitmap.Width(); ++x) to[x] = from[x] | 0xFF000000u;
    }
    return image;
}

// A picture another program put on the clipboard, as our bitmap with the
// fourth byte 0.
TBitmap BitmapOf(const QImage& picture)
{
    CheckBitmapSize(picture.width(), picture.height());
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) throw EFormatError("cannot convert the clipboard picture");
    TBitmap bitmap;
    bitmap.SetSizeUninitialized(image.width(), image.height());
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        uint32_t* to = bitmap.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x) to[x] = from[x] & 0x00FFFFFFu;
    }
    return bitmap;
}

// The clipboard's image/bmp data: a BMP file whose 14-byte file header is
// followed by a packed DIB; the DIB's own header says where its bits start.
TBitmap BitmapOfBmpData(const QByteArray& data)
{
    const auto size = std::size_t(data.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    if (size < kBmpFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        throw EFormatError("the clipboard's image/bmp data is not a BMP file");
    return ReadPackedDib(bytes + kBmpFileHeaderSize, size - kBmpFileHeaderSize);
}

// What the clipboard offers, fetched on the window's thread (the clipboard
// lives there); the decode runs in the background.
struct TClipboardPicture {
    QByteArray Bmp;    // image/bmp: a BMP file
    QByteArray Bytes;  // another image/* type: a file in that format
    QImage Image;      // a Qt program's in-process picture
};

bool ReadClipboardPicture(TClipboardPicture& offered)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    // The DIB is preferred whenever it is offered, then any picture file type
    // (PNG first, as other programs list it), then a Qt program's own image.
    if (data->hasFormat(QStringLiteral("image/bmp"))) {
        offered.Bmp = data->data(QStringLiteral("image/bmp"));
        if (!offered.Bmp.isEmpty()) return true;
    }
    QStringList types = data->formats().filter(QRegularExpression(QStringLiteral("^image/")));
    types.removeAll(QStringLiteral("image/bmp"));
    types.sort();
    if (types.removeAll(QStringLiteral("image/png"))) types.prepend(QStringLiteral("image/png"));
    for (const QString& type : types) {
        offered.Bytes = data->data(type);
        if (!offered.Bytes.isEmpty()) return true;
    }
    if (data->hasImage()) {
        offered.Image = qvariant_cast<QImage>(data->imageData());
        if (!offered.Image.isNull()) return true;
    }
    return false;
}

// On the job's thread: our readers first, Qt's image readers for the types
// they do not know (GIF and the like).
TBitmap DecodeClipboardPicture(const TClipboardPicture& offered)
{
    if (!offered.Bmp.isEmpty()) return BitmapOfBmpData(offered.Bmp);
    if (!offered.Bytes.isEmpty()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(offered.Bytes.constData());
        const auto size = std::size_t(offered.Bytes.size());
        if (SniffPictureFormat(bytes, size)) return DecodePicture(bytes, size, "the clipboard's picture").Bitmap;
        const QImage image = QImage::fromData(offered.Bytes);
        if (image.isNull()) throw EFormatError("cannot read the clipboard's picture");
        return BitmapOf(image);
    }
    return BitmapOf(offered.Image);
}

// The save dialog's choices: one per format Velmora writes, JPEG first (the
// default), then all files; a name typed without an extension gets the
// chosen type's.
struct TSaveFilter {
    QString Text;
    QString Suffix;
};

QList<TSaveFilter> SaveFilters()
{
    const auto filter = [](const char* description, const char* patterns, const char* suffix) {
        return TSaveFilter{PictureFilter(description, patterns), QLatin1String(suffix)};
    };
    return {
        filter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "JPEG イメージファイル"), "*.jpg *.jpeg *.JPG *.JPEG", "jpg"),
        filter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "PNG イメージファイル"), "*.png *.PNG", "png"),
        filter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "TIFF イメージファイル"), "*.tif *.tiff *.TIF *.TIFF", "tif"),
        filter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "WebP イメージファイル"), "*.webp *.WEBP", "webp"),
        filter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "AVIF イメージファイル"), "*.avif *.AVIF", "avif"),
        filter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "ビットマップ"), "*.bmp *.BMP", "bmp"),
        filter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "All Files"), "*", "jpg"),
    };
}

// The clipboard's forms of a copied picture, encoded once.
struct TClipboardCopy {
    QByteArray Png;
    QByteArray Bmp;
    QImage Image;
};

QByteArray BytesOf(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// On the job's thread: the picture through its look, then each form.
TClipboardCopy EncodeClipboardCopy(const TBitmap& picture, const TResultFileOptions& look,
                                   const TBackgroundWork::TJob& job)
{
    const auto checkCancel = [&job] {
        if (job.Cancelled()) throw ECancelled();
    };
    TBitmap lookCopy;
    const TBitmap& shown = ResultAsShown(picture, look, lookCopy);
    checkCancel();
    TResultFileOptions png;
    png.Format = TPictureFormat::Png;
    png.Cancel = &job.CancelFlag();
    TClipboardCopy copy;
    copy.Png = BytesOf(EncodePicture(shown, png));
    checkCancel();
    copy.Bmp = BytesOf(WriteBmp(shown));
    checkCancel();
    copy.Image = ImageOf(shown);
    return copy;
}

// Offers the copy's forms as they are. Qt would otherwise offer an image in
// every format it can write and encode it on the window's thread at each
// request of another program; here a request only hands over bytes. Qt
// programs in this process get the image itself.
class TPictureMimeData : public QMimeData {
public:
    explicit TPictureMimeData(TClipboardCopy copy) : FImage(std::move(copy.Image))
    {
        setData(QStringLiteral("image/png"), copy.Png);
        setData(QStringLiteral("image/bmp"), copy.Bmp);
    }
    bool hasFormat(const QString& mimeType) const override
    {
        return mimeType == ImageType() || QMimeData::hasFormat(mimeType);
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == ImageType()) return QVariant(FImage);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    static QString ImageType() { return QStringLiteral("application/x-qt-image"); }
    QImage FImage;
};

}  // namespace

bool TMainWindow::MakeUnderWay() const { return FWorkKind == TWorkKind::Make; }

bool TMainWindow::WorkUnderWay() const { return FWorkKind != TWorkKind::None; }

// ---- the background runner's bookkeeping ---------------------------------------

void TMainWindow::BeginWork(TWorkKind kind, const QString& comment)
{
    FWorkKind = kind;
    FWorkComment = comment;
    if (!FWaitCursor) FWaitCursor.emplace();
    if (CancelDialog)
        connect(CancelDialog, &TCancelDialog::cancelRequested, this, &TMainWindow::CancelWork, Qt::UniqueConnection);
    if (kind == TWorkKind::Make) {
        if (CancelDialog) CancelDialog->Open(comment);
        return;
    }
    // Open, save and copy show the box only when they take a while.
    const TWorkKind started = kind;
    QTimer::singleShot(kBusyBoxDelayMs, this, [this, started] {
        if (FWorkKind == started && CancelDialog && !CancelDialog->isVisible()) CancelDialog->Open(FWorkComment);
    });
}

void TMainWindow::EndWork()
{
    // An open's first view goes with it: the whole picture replaces it now, or
    // the picture held shows again.
    if (!FFirstView.Empty()) {
        FFirstView.Clear();
        FSrcPanel->update();
    }
    FWorkKind = TWorkKind::None;
    FWorkComment.clear();
    FWaitCursor.reset();
    if (CancelDialog) CancelDialog->Finish();
}

void TMainWindow::CancelWork()
{
    if (FWorkKind == TWorkKind::Open)
        AbandonOpen();
    else
        FWorker->Cancel();
}

// The open's outcome is dropped and the window goes on with what it holds.
void TMainWindow::AbandonOpen()
{
    FWorker->Abandon();
    FPendingMake = nullptr;
    EndWork();
}

void TMainWindow::WorkFailed(std::exception_ptr error)
{
    FPendingMake = nullptr;
    EndWork();
    if (CloseIfRequested()) return;
    ShowExceptionMessage(error);
}

// ---- intake -----------------------------------------------------------------

void TMainWindow::OnFileOpen()
{
    if (WorkUnderWay() && FWorkKind != TWorkKind::Open) return;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(PictureFilters());
    dialog.selectNameFilter(PictureFilters().first());
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    if (!FOpenFileName.isEmpty()) dialog.selectFile(FOpenFileName);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    LoadPicture(chosen.first());
}

void TMainWindow::OnDropFiles(const QStringList& fileNames)
{
    if (fileNames.isEmpty() || (WorkUnderWay() && FWorkKind != TWorkKind::Open)) return;
    // The first dropped file that is a picture Velmora reads, told by its
    // content as Open tells it; the others are left alone.
    for (const QString& name : fileNames)
        if (SniffPictureFile(NativePath(name))) {
            LoadPicture(name);
            return;
        }
    ShowMessage(tr("accept only picture files (JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF, BMP)"));
}

void TMainWindow::OnEditPaste()
{
    if (WorkUnderWay()) return;
    // Shift is read before the clipboard is touched.
    const bool keep = IsShiftDown();
    auto offered = std::make_shared<TClipboardPicture>();
    if (!ReadClipboardPicture(*offered)) {
        ShowMessage(tr("Unsupported Clipboard Format"));
        return;
    }
    BeginWork(TWorkKind::Open, tr("貼り付けています"));
    FWorker->Start(
        [this, offered, keep](TBackgroundWork::TJob&) -> std::function<void()> {
            auto picture = std::make_shared<TBitmap>(DecodeClipboardPicture(*offered));
            auto spare = std::make_shared<TBitmap>(ResultMemoryFor(*picture));
            return [this, picture, keep, spare] {
                EndWork();
                RunGuarded([&] {
                    ShowPastedPicture(std::move(*picture), keep);
                    FSpareResult = std::move(*spare);
                });
                if (CloseIfRequested()) return;
                if (auto pending = std::exchange(FPendingMake, nullptr)) RunGuarded(pending);
            };
        },
        [this](std::exception_ptr error) { WorkFailed(error); });
}

void TMainWindow::ShowPastedPicture(TBitmap picture, bool keepStore)
{
    FSourceBitmap = std::move(picture);
    FDeepSource.reset();
    FDeepSourceTurns = 0;
    // With Shift held the store and the marker of the last opened file stay, so
    // the next save carries that file's metadata segments.
    if (!keepStore) FSegmentStore.Clear();
    FPages->setCurrentIndex(kSrcPage);
    FCropShift = 0;
    ProtectPictureReplaced();
    LivePreviewSourceChanged();
    ClearResults();
    ShowMakeTiming();
    FSrcPanel->update();
    FDstPanel->update();
    if (!keepStore) CentreSpotMarker();
}

// A file that fails to load changes nothing held: the picture is decoded in
// the background into a temporary, and the window takes it only once it is
// whole. An open while another runs supersedes it.
void TMainWindow::LoadPicture(const QString& path)
{
    if (WorkUnderWay() && FWorkKind != TWorkKind::Open) return;
    if (FWorkKind == TWorkKind::Open) FWorker->Abandon();
    FOpenFileName = path;
    BeginWork(TWorkKind::Open, tr("%1 を開いています").arg(QFileInfo(path).fileName()));
    // A big JPEG shows first decoded reduced to about the size the Src panel
    // shows it at (down to two thirds of it: a look of a tenth of a second
    // stretched a little costs half as much to decode as one a little larger),
    // while the whole picture decodes; it comes to this thread as the job's one
    // progress report, which an abandoned open never makes.
    FitHiddenSrcPanel();
    const int32_t shownSide = std::max(FSrcPanel->width(), FSrcPanel->height()) * 2 / 3;
    // Handed over under a lock: the queued call orders the two threads, and the
    // lock says so to the thread checker too.
    struct TFirstViewSlot {
        std::mutex Mutex;
        TFirstView View;
    };
    auto firstView = std::make_shared<TFirstViewSlot>();
    FWorker->Start(
        [this, path, native = NativePath(path), firstView, shownSide,
         preview = LivePreviewOn()](TBackgroundWork::TJob& job) -> std::function<void()> {
            const auto handFirstView = [&](TFirstView view) {
                {
                    const std::lock_guard<std::mutex> lock(firstView->Mutex);
                    firstView->View = std::move(view);
                }
                job.Report(1, 2);
            };
            // A 16-bit PNG or TIFF is kept at 16 bits too, for a 16-bit save.
            auto loaded = std::make_shared<TLoadedPicture>(
                velmora::LoadPicture(native, handFirstView, shownSide, {.KeepDeep = true}));
            // The live preview's own copy, here rather than on the window's thread.
            auto previewCopy = preview ? std::make_shared<const TBitmap>(loaded->Bitmap) : nullptr;
            auto spare = std::make_shared<TBitmap>(ResultMemoryFor(loaded->Bitmap));
            return [this, path, loaded, previewCopy, spare] {
                EndWork();
                FOpenedPreviewSource = previewCopy;
                FOpenedPreviewBits = loaded->Bitmap.Bits();
                RunGuarded([&] {
                    ShowOpenedPicture(path, std::move(*loaded));
                    FSpareResult = std::move(*spare);
                });
                FOpenedPreviewSource.reset();
                if (CloseIfRequested()) return;
                if (auto pending = std::exchange(FPendingMake, nullptr)) RunGuarded(pending);
            };
        },
        [this](std::exception_ptr error) { WorkFailed(error); },
        [this, firstView](int32_t, int32_t) {
            TFirstView view;
            {
                const std::lock_guard<std::mutex> lock(firstView->Mutex);
                view = std::move(firstView->View);
            }
            if (!view.Bitmap.Empty()) RunGuarded([&] { ShowFirstView(std::move(view)); });
        });
}

void TMainWindow::ShowFirstView(TFirstView view)
{
    if (FWorkKind != TWorkKind::Open) return;
    FFirstView = std::move(view.Bitmap);
    FFirstViewSize = TPoint{view.Width, view.Height};
    // No frame of the picture held shows over it.
    StopLivePreview(false);
    CentreSpotMarker();
    FPages->setCurrentIndex(kSrcPage);
    FSrcPanel->update();
}

bool TMainWindow::DeferUntilOpened(std::function<void()> command)
{
    if (FWorkKind != TWorkKind::Open) return false;
    FPendingMake = std::move(command);
    return true;
}

void TMainWindow::ShowOpenedPicture(const QString& path, TLoadedPicture loaded)
{
    FSaveFileName = path;
    FSourceBitmap = std::move(loaded.Bitmap);
    FDeepSource = loaded.Deep.Empty() ? nullptr : std::make_shared<const TDeepBitmap>(std::move(loaded.Deep));
    FDeepSourceTurns = 0;
    ProtectPictureReplaced();
    LivePreviewSourceChanged();
    CentreSpotMarker();
    FPages->setCurrentIndex(kSrcPage);
    FSrcPanel->update();

    ClearResults();
    ShowMakeTiming();
    ActionViewBW->setChecked(false);
    FDstPanel->update();

    // The store is refilled only after the new picture has replaced the old
    // one (emptying it first would drop the Exif block of the result still
    // held). A read that fails part way must not leave half a store behind;
    // the picture stays loaded with an empty store and the error is shown.
    FSegmentStore.Clear();
    FSegmentStore = SegmentStoreOf(loaded);
    FSegmentStore.PictureWidth = FSourceBitmap.Width();
    FSegmentStore.PictureHeight = FSourceBitmap.Height();

    CentreSpotMarker();
    FSpotMarker->setVisible(true);
    FSrcPanel->update();
}

bool TMainWindow::IsShiftDown() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); }

void TMainWindow::ShowDebugMessage(const QString& text) { ShowMessage(QStringLiteral("DEBUG\r\n") + text); }

// ---- make -------------------------------------------------------------------

void TMainWindow::OnMakeFullSize()
{
    if (DeferUntilOpened([this] { OnMakeFullSize(); })) return;
    const TRect crop = GetCropRect(FSourceBitmap.Width(), FSourceBitmap.Height(), FAspect, FCropShift);
    MakeAtSize(std::max(crop.Width(), crop.Height()));
}

void TMainWindow::OnMakePreview()
{
    if (DeferUntilOpened([this] { OnMakePreview(); })) return;
    if (FSourceBitmap.Empty()) {
        ShowMessage(tr("no input bitmap"));
        return;
    }
    FitHiddenSrcPanel();
    const TRect shown = FitBitmapRect(FSrcPanel->ClientRect(), FSourceBitmap);
    MakeAtSize(std::max(shown.Width(), shown.Height()));
}

void TMainWindow::OnMake600() { MakeAtSize(600); }
void TMainWindow::OnMake800() { MakeAtSize(800); }
void TMainWindow::OnMake1200() { MakeAtSize(1200); }
void TMainWindow::OnMake1600() { MakeAtSize(1600); }
void TMainWindow::OnMake1800() { MakeAtSize(1800); }
void TMainWindow::OnMake2000() { MakeAtSize(2000); }
void TMainWindow::OnMake2400() { MakeAtSize(2400); }

void TMainWindow::MakeAtSize(int32_t size)
{
    // A make asked for during an open is of the picture being opened.
    if (DeferUntilOpened([this, size] { MakeAtSize(size); })) return;
    if (WorkUnderWay()) {
        ShowMessage(tr("already running?"));
        return;
    }
    if (FResultBitmap.Empty())
        FPages->setCurrentIndex(kSrcPage);
    else if (FPages->currentIndex() != kSrcPage)
        FPages->setCurrentIndex(kDstPage);
    StartMake(size);
}

// The make's request is taken here, from the window as it stands; the job
// reads the source, which no command changes until the make is over, and
// writes a result of its own that replaces the one shown only at the end.
void TMainWindow::StartMake(int32_t size)
{
    if (FSourceBitmap.Empty()) {
        ShowMessage(tr("no input bitmap"));
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const int32_t width = FSourceBitmap.Width();
    const int32_t height = FSourceBitmap.Height();
    FitHiddenSrcPanel();
    const TRect client = FSrcPanel->ClientRect();
    const TRect display = DisplayRectForMake(width, height, client, FAspect);
    // A Src panel without client area shows no picture: there is no place to
    // take the spot from (and a preview would have no size).
    if (display.IsEmpty()) {
        ShowMessage(tr("no input bitmap"));
        return;
    }
    TMakeRequest request;
    request.OutputSize = size > 0 ? OutputSizeForRequest(width, height, size, FAspect, FCropShift)
                                  : OutputSizeForPanel(width, height, client, FAspect);
    CheckBitmapSize(request.OutputSize.X, request.OutputSize.Y);
    request.Aspect = FAspect;
    request.CropShift = FCropShift;
    request.Spot = MapSpotToOutput(SpotMarkerCentre(), display, request.OutputSize);
    request.Profile = FSegmentStore.IccProfile();
    request.Protect = ProtectMaskForMake();
    const TZoomSettings settings = SlidersZoomSettings();
    // A picture held at 16 bits: a save may make this result again at 16 bits.
    std::optional<TDeepRemake> remake;
    if (FDeepSource) remake = TDeepRemake{request, settings, TPoint{width, height}, FDeepSourceTurns};

    StopLivePreview();  // the make has the cores to itself
    auto made = std::make_shared<TBitmap>(std::move(FSpareResult));
    BeginWork(TWorkKind::Make);
    FWorker->Start(
        [this, source = &FSourceBitmap, request, settings, made, start,
         remake = std::move(remake)](TBackgroundWork::TJob& job) -> std::function<void()> {
            TMakeJobHost host(job);
            ZoomMakeInto(*made, *source, request, settings, &host, kWindowWorkers);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return [this, made, seconds, cancelled = job.Cancelled(), remake] {
                ShowMadeResult(std::move(*made), seconds, cancelled, cancelled ? std::nullopt : remake);
            };
        },
        [this](std::exception_ptr error) {
            RunEnded();
            WorkFailed(error);
        },
        [this](int32_t rows, int32_t total) { ShowProgress(rows, total); });
}

// Also after a cancel: the result then holds the rows that were finished, the
// rest being the scaled source.
void TMainWindow::ShowMadeResult(TBitmap made, double seconds, bool cancelled, std::optional<TDeepRemake> remake)
{
    RunEnded();
    FSpareResult = std::move(FResultBitmap);
    FResultBitmap = std::move(made);
    FResultRemake = std::move(remake);
    FMakeSeconds = seconds;
    ShowMakeTiming();
    FPages->setCurrentIndex(kDstPage);
    FDstPanel->update();
    FPages->setFocus();
    EndWork();
    if (CloseIfRequested()) return;
    // No result was replaced (the first make after an open or a paste), so
    // the next make would write into fresh memory. Memory of this result's
    // size is mapped now, on a runner thread that holds up no command, and
    // becomes the spare unless a make has begun meanwhile. (A spare of
    // another size stays: it may be the one a full-size make reuses.)
    if (FSpareResult.Empty() && !FResultBitmap.Empty()) {
        FWorker->Start(
            [this, width = FResultBitmap.Width(),
             height = FResultBitmap.Height()](TBackgroundWork::TJob&) -> std::function<void()> {
                auto spare = std::make_shared<TBitmap>(ResultMemoryFor(width, height));
                return [this, spare] {
                    if (!MakeUnderWay() && FSpareResult.Empty() && FResultBitmap.PixelCount() == spare->PixelCount())
                        FSpareResult = std::move(*spare);
                };
            },
            [](std::exception_ptr) {});  // no memory now: the next make asks for its own
    }
    if (cancelled) ShowMessage(tr("Canceled"));
}

void TMainWindow::ShowMakeTiming()
{
    if (FResultBitmap.Empty()) {
        FStatusBar->SetText(QString());
        return;
    }
    FStatusBar->SetText(tr("%1 sec (%2 x %3)")
                            .arg(QLocale().toString(FMakeSeconds, 'f', 2))
                            .arg(FResultBitmap.Width())
                            .arg(FResultBitmap.Height()));
}

void TMainWindow::ClearResults()
{
    FResultBitmap.Clear();
    FSpareResult.Clear();
    FResultRemake.reset();
}

TZoomSettings TMainWindow::SlidersZoomSettings() const
{
    std::vector<TScalePosition> positions;
    for (const TSlider* bar : ZoomSliders()) positions.push_back(SliderOf(bar));
    TZoomSettings settings = SettingsFromSliders(positions);
    settings.LinearLight = FLinearLightBox->isChecked();
    return settings;
}

TPoint TMainWindow::SpotMarkerCentre() const
{
    return TPoint{FSpotMarker->x() + (FSpotMarker->width() + 1) / 2,
                  FSpotMarker->y() + (FSpotMarker->height() + 1) / 2};
}

void TMainWindow::OnAspect()
{
    const struct {
        TAction* Action;
        TPoint Aspect;
    } kOrder[] = {{ActionAspectSquare, {1, 1}}, {ActionAspect4_3, {4, 3}}, {ActionAspect3_2, {3, 2}},
                  {ActionAspect16_9, {16, 9}},  {ActionAspect3_4, {3, 4}}, {ActionAspect2_3, {2, 3}},
                  {ActionAspect9_16, {9, 16}}};
    if (WorkUnderWay()) {
        // The group has moved the tick already; put it back on the aspect in force.
        TAction* inForce = ActionAspectOriginal;
        for (const auto& entry : kOrder)
            if (entry.Aspect == FAspect) inForce = entry.Action;
        inForce->setChecked(true);
        return;
    }
    TPoint aspect{0, 0};
    for (const auto& entry : kOrder) {
        if (entry.Action->isChecked()) {
            aspect = entry.Aspect;
            break;
        }
    }
    if (aspect == FAspect) return;
    FAspect = aspect;
    FCropShift = 0;
    CentreSpotMarker();
    FPages->setCurrentIndex(kSrcPage);
    FSrcPanel->update();
}

// ---- save and copy ------------------------------------------------------------

void TMainWindow::OnFileSave()
{
    if (WorkUnderWay()) return;
    if (FResultBitmap.Empty()) {
        ShowMessage(tr("no output bitmap"));
        return;
    }
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QList<TSaveFilter> filters = SaveFilters();
    QStringList names;
    for (const TSaveFilter& filter : filters) names.append(filter.Text);
    dialog.setNameFilters(names);
    dialog.selectNameFilter(names.first());
    dialog.setDefaultSuffix(filters.first().Suffix);
    // A name typed without an extension gets the chosen type's.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& chosen) {
        for (const TSaveFilter& filter : filters)
            if (filter.Text == chosen) dialog.setDefaultSuffix(filter.Suffix);
    });
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!FSaveFileName.isEmpty()) dialog.selectFile(FSaveFileName);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    FSaveFileName = chosen.first();
    SaveResultTo(FSaveFileName);
}

// The format is the name's: a name whose extension Velmora cannot write is
// refused before anything is written.
void TMainWindow::SaveResultTo(const QString& fileName)
{
    if (WorkUnderWay()) return;
    if (FResultBitmap.Empty()) {
        ShowMessage(tr("no output bitmap"));
        return;
    }
    const std::string path = NativePath(fileName);
    const std::optional<TPictureFormat> format = WritableFormatOfPath(path);
    if (!format) {
        ShowMessage(tr("%1 には保存できません。保存できる名前の末尾: %2")
                        .arg(QFileInfo(fileName).fileName(), QString::fromStdString(WritableExtensionsText())));
        return;
    }
    TResultFileOptions options;
    options.Format = *format;
    options.Quality = JpegQualityFromSlider(SliderOf(FJpegQualitySlider));
    options.ViewMode = CurrentViewMode();
    options.Colour = FLookColour.Colour;
    options.SourceWidth = FSourceBitmap.Width();
    options.SourceHeight = FSourceBitmap.Height();
    const QString name = QFileInfo(fileName).fileName();
    // A 16-bit save makes the result again from the 16-bit picture, as the
    // make that gave it was asked, and writes that.
    std::shared_ptr<const TDeepBitmap> deepSource;
    std::optional<TDeepRemake> remake;
    if (SaveKeepsDepth(options)) {
        deepSource = FDeepSource;
        remake = FResultRemake;
    }
    const QString comment = deepSource ? tr("%1 を16ビットで保存しています").arg(name)
                                       : tr("%1 を保存しています").arg(name);
    BeginWork(TWorkKind::Save, comment);
    // The result and the store stay as they are until the save is over.
    FWorker->Start(
        [this, result = &FResultBitmap, store = &FSegmentStore, path, options, deepSource, remake, name,
         turns = FDeepSourceTurns](TBackgroundWork::TJob& job) mutable -> std::function<void()> {
            options.Cancel = &job.CancelFlag();
            if (!deepSource) {
                options.Progress = [&job](int32_t done, int32_t total) { job.Report(done, total); };
                WriteResultFile(path, *result, *store, options);
                return [this] {
                    EndWork();
                    CloseIfRequested();
                };
            }
            // The make is the first half of the save's progress, the write the second.
            TMakeJobHost host(job, 2);
            TDeepBitmap turned;
            if (remake->SourceTurns != 0) {
                turned = *deepSource;
                TurnBitmap(turned, remake->SourceTurns);
            }
            TDeepBitmap made = ZoomMakeDeep(remake->SourceTurns != 0 ? turned : *deepSource, remake->Request,
                                            remake->Settings, &host, kWindowWorkers);
            turned.Clear();
            // A cancelled make is part made: nothing is written.
            if (job.Cancelled()) throw ECancelled();
            TurnBitmap(made, turns - remake->SourceTurns);
            options.Progress = [&job](int32_t done, int32_t total) { job.Report(total + done, 2 * total); };
            WriteDeepResultFile(path, made, *store, options);
            return [this, name] {
                EndWork();
                if (CloseIfRequested()) return;
                FStatusBar->SetText(tr("%1 を16ビットで保存しました").arg(name));
            };
        },
        [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const ECancelled&) {
                EndWork();
                if (!CloseIfRequested()) ShowMessage(tr("Canceled"));
                return;
            } catch (...) {
            }
            WorkFailed(error);
        },
        [this, comment](int32_t done, int32_t total) {
            if (CancelDialog && total > 0)
                CancelDialog->Comment->setText(comment + QStringLiteral(" %1%").arg(int64_t(done) * 100 / total));
        });
}

// The make of the result held is known and was of the picture held at 16 bits
// as it stood then, and the save is one the core keeps 16 bits for.
bool TMainWindow::SaveKeepsDepth(const TResultFileOptions& options) const
{
    if (!FDeepSource || !FResultRemake) return false;
    const TDeepRemake& made = *FResultRemake;
    const bool across = made.SourceTurns % 2 != 0;
    const TPoint turnedSize = across ? TPoint{FDeepSource->Height(), FDeepSource->Width()}
                                     : TPoint{FDeepSource->Width(), FDeepSource->Height()};
    if (turnedSize != made.SourceSize) return false;
    return DeepSaveKeepsDepth(options.Format, options.ViewMode, made.SourceSize.X, made.SourceSize.Y, made.Request);
}

// The result (or, without one, the source) as its view shows it, for other
// programs as image/png and image/bmp and for Qt programs as an image, all
// made once in the background: another program's paste only copies bytes.
void TMainWindow::OnEditCopy()
{
    if (WorkUnderWay()) return;
    const bool isResult = !FResultBitmap.Empty();
    const TBitmap* picture = isResult ? &FResultBitmap : &FSourceBitmap;
    // Nothing to copy: the clipboard keeps what it holds.
    if (picture->Empty()) return;
    TResultFileOptions look;
    if (isResult || ActionViewAffectSrc->isChecked()) {
        look.ViewMode = CurrentViewMode();
        look.Colour = FLookColour.Colour;
    }
    BeginWork(TWorkKind::Copy, tr("クリップボードにコピーしています"));
    FWorker->Start(
        [this, picture, look](TBackgroundWork::TJob& job) -> std::function<void()> {
            auto copy = std::make_shared<TClipboardCopy>(EncodeClipboardCopy(*picture, look, job));
            return [this, copy] {
                EndWork();
                if (CloseIfRequested()) return;
                QGuiApplication::clipboard()->setMimeData(new TPictureMimeData(std::move(*copy)));
            };
        },
        [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const ECancelled&) {
                EndWork();
                CloseIfRequested();
                return;
            } catch (...) {
            }
            WorkFailed(error);
        });
}

// ---- progress ---------------------------------------------------------------------

void TMainWindow::ShowProgress(int32_t rows, int32_t total)
{
    if (total <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    QLocale locale = QLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const long double percent = static_cast<long double>(rows) * 100 / total;
    const QString p = locale.toString(double(percent), 'f', 2);
    FStatusBar->SetText(tr("%1% %2/%3 lines").arg(p).arg(rows).arg(total));
    if (CancelDialog) CancelDialog->Comment->setText(FStatusBar->Text());
    if (MakeUnderWay()) {
        // A make's caption changes only once it has run for kCaptionInterval, and
        // then at most that often: a short make keeps the title bar still, and
        // the last report's 100% would stand only until the title comes back.
        if (!FLastCaption) FLastCaption = now;
        if (rows >= total || now - *FLastCaption < kCaptionInterval) return;
    }
    FLastCaption = now;
    setWindowTitle(p + QStringLiteral("%: ") + QGuiApplication::applicationDisplayName());
}

void TMainWindow::RunEnded()
{
    FLastCaption.reset();
    setWindowTitle(QGuiApplication::applicationDisplayName());
}

// ---- closing during work ------------------------------------------------------

// The jobs read bitmaps this window owns: a close while one runs stops it,
// waits for it to end, and closes then.
void TMainWindow::closeEvent(QCloseEvent* event)
{
    if (WorkUnderWay()) {
        FCloseRequested = true;
        CancelWork();
        if (WorkUnderWay()) {
            event->ignore();
            return;
        }
    }
    FCloseRequested = false;
    StopLivePreview();
    QMainWindow::closeEvent(event);
}

bool TMainWindow::CloseIfRequested()
{
    if (!FCloseRequested) return false;
    FCloseRequested = false;
    close();
    return true;
}

}  // namespace velmora
