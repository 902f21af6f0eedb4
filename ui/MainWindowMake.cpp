// Picture intake, the make commands, save and copy of the main window.
//
// Every picture operation is the core's; this file gathers the parameters
// from the widgets, calls the core and shows the outcome.
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <memory>

#include "Bmp.h"
#include "CancelDlgUnit.h"
#include "Error.h"
#include "FitGeometry.h"
#include "Forms.h"
#include "Guards.h"
#include "JpegSegment.h"
#include "MainWindow.h"
#include "MakePlan.h"
#include "PaintPanel.h"
#include "PictureLoader.h"
#include "PictureWriter.h"
#include "SafeFile.h"
#include "SaveJpeg.h"
#include "ScopeExit.h"
#include "SegmentStore.h"
#include "ShowMessage.h"
#include "ViewFilter.h"
#include "ZoomMake.h"

namespace velmora {

namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;
// Each pump paints the changed texts, and a new caption makes the window
// manager redraw the title bar: on two cores all of it takes time from the
// workers. During a make the window is pumped, and its progress texts
// change, at most this often (a cancel still answers within a blink), and
// the caption at most every kCaptionInterval.
constexpr auto kPumpInterval = std::chrono::milliseconds(50);
constexpr auto kCaptionInterval = std::chrono::milliseconds(100);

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

// The save dialog's choices: JPEG first (the default), then PNG.
QStringList SaveFilters()
{
    return {
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "JPEG イメージファイル"), "*.jpg *.jpeg *.JPG *.JPEG"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "PNG イメージファイル"), "*.png *.PNG"),
        PictureFilter(QT_TRANSLATE_NOOP("velmora::TMainWindow", "All Files"), "*"),
    };
}

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

TSliderPosition SliderOf(const TTrackBar* bar) { return TSliderPosition{bar->Position(), bar->Min(), bar->Max()}; }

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

}  // namespace

bool TMainWindow::MakeUnderWay() const { return FMakeRunning || (CancelDlg && CancelDlg->isVisible()); }

// ---- intake -----------------------------------------------------------------

void TMainWindow::ActionFileOpenExecute()
{
    if (MakeUnderWay()) return;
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

void TMainWindow::WMDropFiles(const QStringList& fileNames)
{
    if (fileNames.isEmpty() || MakeUnderWay()) return;
    // The first dropped file that is a picture Velmora reads, told by its
    // content as Open tells it; the others are left alone.
    for (const QString& name : fileNames)
        if (SniffPictureFile(NativePath(name))) {
            LoadPicture(name);
            return;
        }
    ShowMessage(tr("accept only picture files (JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF, BMP)"));
}

void TMainWindow::ActionEditPasteExecute()
{
    if (MakeUnderWay()) return;
    THourglass hourglass;
    // Shift is read before the clipboard is touched.
    const bool keep = IsShiftDown();
    if (!ReadClipboardPicture()) {
        ShowMessage(tr("Unsupported Clipboard Format"));
        return;
    }
    // With Shift held the store and the marker of the last opened file stay, so
    // the next save carries that file's metadata segments.
    if (!keep) FSegmentStream.Clear();
    PageControl1->setCurrentIndex(kSrcPage);
    FCropShift = 0;
    LivePreviewSourceChanged();
    ClearResults();
    ShowMakeTiming();
    FSrcPanel->update();
    FDstPanel->update();
    if (!keep) CentreSpotMarker();
}

// A file that fails to load changes nothing held: the picture is decoded into
// a temporary first, and the segment store is refilled only after the new
// picture has replaced the old one (emptying it first would drop the Exif
// block of the result still held).
void TMainWindow::LoadPicture(const QString& path)
{
    if (MakeUnderWay()) return;
    THourglass hourglass;
    FOpenFileName = path;
    TLoadedPicture loaded = velmora::LoadPicture(NativePath(path));
    TBitmap picture = std::move(loaded.Bitmap);
    FSaveFileName = path;

    FSourceBitmap = std::move(picture);
    LivePreviewSourceChanged();
    CentreSpotMarker();
    PageControl1->setCurrentIndex(kSrcPage);
    FSrcPanel->update();

    ClearResults();
    ShowMakeTiming();
    ActionViewBW->setChecked(false);
    FDstPanel->update();

    // A read that fails part way must not leave half a store behind; the
    // picture stays loaded with an empty store and the error is shown.
    FSegmentStream.Clear();
    FSegmentStream = SegmentStoreOf(loaded);
    FSegmentStream.PictureWidth = FSourceBitmap.Width();
    FSegmentStream.PictureHeight = FSourceBitmap.Height();

    CentreSpotMarker();
    Shape_SpotMarker->setVisible(true);
    FSrcPanel->update();
}

bool TMainWindow::ReadClipboardPicture()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    // The DIB is preferred whenever both forms are offered. A picture is read
    // whole into a temporary, so bad data leaves the source as it was.
    if (data->hasFormat(QStringLiteral("image/bmp"))) {
        const QByteArray bytes = data->data(QStringLiteral("image/bmp"));
        if (!bytes.isEmpty()) {
            FSourceBitmap = BitmapOfBmpData(bytes);
            return true;
        }
    }
    if (data->hasImage()) {
        const QImage image = QGuiApplication::clipboard()->image();
        if (!image.isNull()) {
            FSourceBitmap = BitmapOf(image);
            return true;
        }
    }
    return false;
}

bool TMainWindow::IsShiftDown() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); }

void TMainWindow::ShowDebugMessage(const QString& text) { ShowMessage(QStringLiteral("DEBUG\r\n") + text); }

// ---- make -------------------------------------------------------------------

void TMainWindow::ActionBokeExecuteExecute()
{
    const TRect crop = GetCropRect(FSourceBitmap.Width(), FSourceBitmap.Height(), FAspect, FCropShift);
    QueueMake(std::max(crop.Width(), crop.Height()));
}

void TMainWindow::ActionBokePreviewExecute()
{
    if (FSourceBitmap.Empty()) {
        ShowMessage(tr("no input bitmap"));
        return;
    }
    FitHiddenSrcPanel();
    const TRect shown = FitBitmapRect(FSrcPanel->ClientRect(), FSourceBitmap);
    QueueMake(std::max(shown.Width(), shown.Height()));
}

void TMainWindow::ActionBoke600xNExecute() { QueueMake(600); }
void TMainWindow::ActionBoke800xNExecute() { QueueMake(800); }
void TMainWindow::ActionBoke1200xNExecute() { QueueMake(1200); }
void TMainWindow::ActionBoke1600xNExecute() { QueueMake(1600); }
void TMainWindow::ActionBoke1800xNExecute() { QueueMake(1800); }
void TMainWindow::ActionBoke2000xNExecute() { QueueMake(2000); }
void TMainWindow::ActionBoke2400xNExecute() { QueueMake(2400); }

void TMainWindow::QueueMake(int32_t size)
{
    if (MakeUnderWay()) {
        ShowMessage(tr("already running?"));
        return;
    }
    StopLivePreview();  // the make has the cores to itself
    if (FResultBitmap.Empty())
        PageControl1->setCurrentIndex(kSrcPage);
    else if (PageControl1->currentIndex() != kSrcPage)
        PageControl1->setCurrentIndex(kDstPage);

    if (!CancelDlg) {  // no dialog to run behind (a window without its forms)
        DoMake(size);
        CloseIfRequested();
        return;
    }
    QCoreApplication::postEvent(this, new TMakeEvent(size));
    CancelDlg->Comment->setText(QString());
    const int result = CancelDlg->ShowModal();
    if (CloseIfRequested()) return;
    if (result == TCancelDlg::mrCancel) {
        if (FZooming) FZooming->Cancel();
        ShowMessage(tr("Canceled"));
    }
}

void TMainWindow::WMMake(int32_t size)
{
    // The dialog closes when the make is over, also when it fails: mrOk unless
    // the user cancelled. A cancel pressed during the make waits for the end.
    const TScopeExit closeDialog([] {
        if (CancelDlg && CancelDlg->isVisible() && CancelDlg->ModalResult() == TCancelDlg::mrNone)
            CancelDlg->SetModalResult(TCancelDlg::mrOk);
    });
    if (!CancelDlg) {
        DoMake(size);
        return;
    }
    // The dialog closed before its make came round (the window was closed at
    // once): the make is abandoned.
    if (!CancelDlg->isVisible()) return;
    TCancelDlg::TBusy busy(*CancelDlg);
    DoMake(size);
}

void TMainWindow::DoMake(int32_t size)
{
    if (FSourceBitmap.Empty()) {
        ShowMessage(tr("no input bitmap"));
        return;
    }
    StopLivePreview();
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

    {
        // The source stays as it is while the workers read it (intake and
        // rotation wait for the make); the Dst view keeps the last result
        // until the new one is whole.
        FMakeRunning = true;
        TScopeExit running([this] { FMakeRunning = false; });
        TBitmap made = RunZooming(request);
        FSpareResult = std::move(FResultBitmap);
        FResultBitmap = std::move(made);
    }

    FMakeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ShowMakeTiming();
    PageControl1->setCurrentIndex(kDstPage);
    FDstPanel->update();
    PageControl1->setFocus();
}

void TMainWindow::ShowMakeTiming()
{
    if (FResultBitmap.Empty()) {
        StatusBar1->SetSimpleText(QString());
        return;
    }
    StatusBar1->SetSimpleText(tr("%1 sec (%2 x %3)")
                                  .arg(QLocale().toString(FMakeSeconds, 'f', 2))
                                  .arg(FResultBitmap.Width())
                                  .arg(FResultBitmap.Height()));
}

TBitmap TMainWindow::RunZooming(const TMakeRequest& request)
{
    TBitmap made = std::move(FSpareResult);
    ZoomMakeInto(made, FSourceBitmap, request, SlidersZoomSettings(), this, kWindowWorkers);
    return made;
}

void TMainWindow::ClearResults()
{
    FResultBitmap.Clear();
    FSpareResult.Clear();
}

TZoomSettings TMainWindow::SlidersZoomSettings() const
{
    return SettingsFromSliders(SliderOf(TrackBar_Length), SliderOf(TrackBar_Density), SliderOf(TrackBar_SpotRadius),
                               SliderOf(TrackBar_Chromatic), SliderOf(TrackBar_Twist));
}

TPoint TMainWindow::SpotMarkerCentre() const
{
    return TPoint{Shape_SpotMarker->x() + (Shape_SpotMarker->width() + 1) / 2,
                  Shape_SpotMarker->y() + (Shape_SpotMarker->height() + 1) / 2};
}

void TMainWindow::EngineChanged(TMakeZooming* engine) { FZooming = engine; }

void TMainWindow::ActionAspectOriginalExecute()
{
    const struct {
        TAction* Action;
        TPoint Aspect;
    } kOrder[] = {{ActionAspectSquare, {1, 1}}, {ActionAspect4_3, {4, 3}}, {ActionAspect3_2, {3, 2}},
                  {ActionAspect16_9, {16, 9}},  {ActionAspect3_4, {3, 4}}, {ActionAspect2_3, {2, 3}},
                  {ActionAspect9_16, {9, 16}}};
    if (MakeUnderWay()) {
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
    PageControl1->setCurrentIndex(kSrcPage);
    FSrcPanel->update();
}

// ---- save and copy ------------------------------------------------------------

void TMainWindow::ActionFileSaveExecute()
{
    if (MakeUnderWay()) return;
    if (FResultBitmap.Empty()) {
        ShowMessage(tr("no output bitmap"));
        return;
    }
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(SaveFilters());
    dialog.selectNameFilter(SaveFilters().first());
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    // The PNG filter gives a name without an extension ".png".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == SaveFilters().at(1) ? QStringLiteral("png") : QStringLiteral("jpg"));
    });
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!FSaveFileName.isEmpty()) dialog.selectFile(FSaveFileName);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    FSaveFileName = chosen.first();
    SaveResultTo(FSaveFileName);
}

void TMainWindow::SaveResultTo(const QString& fileName)
{
    if (FResultBitmap.Empty()) {
        ShowMessage(tr("no output bitmap"));
        return;
    }
    THourglass hourglass;
    TSaveJpegOptions options;
    options.Quality = JpegQualityFromSlider(SliderOf(TrackBar_JpegQuality));
    options.ViewMode = CurrentViewMode();
    options.Colour = ColorDialogForView.Color;
    options.SourceWidth = FSourceBitmap.Width();
    options.SourceHeight = FSourceBitmap.Height();
    // A name ending in .png gets a PNG file through the look, with the
    // metadata a JPEG save carries; any other JPEG data. The file is replaced
    // only once it is complete.
    const std::string path = NativePath(fileName);
    if (FileExtensionLower(path) == ".png") {
        WriteFileAtomically(path, EncodeResultPicture(FResultBitmap, TPictureFormat::Png, FSegmentStream, options));
        return;
    }
    SaveResultJpeg(path, FResultBitmap, FSegmentStream, options);
}

void TMainWindow::ActionEditCopyExecute()
{
    if (MakeUnderWay()) return;
    const bool isResult = !FResultBitmap.Empty();
    const TBitmap& picture = isResult ? FResultBitmap : FSourceBitmap;
    // Nothing to copy: the clipboard keeps what it holds.
    if (picture.Empty()) return;
    THourglass hourglass;

    const int32_t code = CurrentViewMode();
    TBitmap look;
    const TBitmap* shown = &picture;
    if (code != 0 && (isResult || ActionViewAffectSrc->isChecked())) {
        look = picture;
        MakeViewBitmap(&look, code, ColorDialogForView.Color);
        shown = &look;
    }
    const std::vector<uint8_t> bmp = WriteBmp(*shown);
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("image/bmp"),
                  QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())));
    mime->setImageData(ImageOf(*shown));
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

// ---- engine host ----------------------------------------------------------------

void TMainWindow::ShowProgress(int32_t rows, int32_t total)
{
    if (total <= 0) return;
    // During a make the texts change when the pump that paints them is due
    // (the engine pumps right after it reports), beside the run's first and last report.
    const auto now = std::chrono::steady_clock::now();
    const bool throttled = FMakeRunning && FLastCaption && rows < total;
    if (throttled && now - FLastPump < kPumpInterval) return;
    QLocale locale = QLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const long double percent = static_cast<long double>(rows) * 100 / total;
    const QString p = locale.toString(double(percent), 'f', 2);
    // Only texts change here; they repaint with the next event pump.
    StatusBar1->SetSimpleText(tr("%1% %2/%3 lines").arg(p).arg(rows).arg(total));
    if (CancelDlg) CancelDlg->Comment->setText(StatusBar1->SimpleText());
    if (FMakeRunning) {
        // A make's caption changes only once it has run for kCaptionInterval, and
        // then at most that often: a short make keeps the title bar still, and
        // the last report's 100% would stand only until the title comes back.
        if (!FLastCaption) FLastCaption = now;
        if (rows >= total || now - *FLastCaption < kCaptionInterval) return;
    }
    FLastCaption = now;
    setWindowTitle(p + QStringLiteral("%: ") + QGuiApplication::applicationDisplayName());
}

// The engine asks every few milliseconds; events are pumped at most every
// kPumpInterval, which keeps the window and the cancel button live while
// the repaints of the changing texts take little from the two workers.
void TMainWindow::ProcessMessages()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastPump < kPumpInterval) return;
    FLastPump = now;
    QCoreApplication::processEvents();
}

bool TMainWindow::CancelRequested()
{
    if (FCloseRequested) return true;
    return CancelDlg && CancelDlg->isVisible() && CancelDlg->ModalResult() == TCancelDlg::mrCancel;
}

void TMainWindow::RunEnded()
{
    FLastCaption.reset();
    setWindowTitle(QGuiApplication::applicationDisplayName());
}

// ---- closing during a make ----------------------------------------------------

// The workers read and write bitmaps this window owns: a close while they run
// stops them, waits for the make to unwind, and closes then.
void TMainWindow::closeEvent(QCloseEvent* event)
{
    if (MakeUnderWay() || FZooming) {
        FCloseRequested = true;
        if (FZooming) FZooming->Cancel();
        if (CancelDlg && CancelDlg->isVisible()) CancelDlg->SetModalResult(TCancelDlg::mrCancel);
        event->ignore();
        return;
    }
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
