// The main window's side of the Protect brush: its three commands and the
// mask handed to the makes and the live preview.
#include <QTabWidget>

#include "MainWindow.h"
#include "PaintPanel.h"
#include "ProtectBrush.h"

namespace velmora {

void TMainWindow::CreateProtectBrush() { FProtectBrush = new TProtectBrush(*this); }

void TMainWindow::OnProtectBrush()
{
    const bool on = ActionProtectBrush->isChecked();
    if (on) FPages->setCurrentIndex(kSrcPage);
    FProtectBrush->SetActive(on);
    // A mask being painted is worth seeing.
    if (on && !ActionProtectShowMask->isChecked()) {
        ActionProtectShowMask->setChecked(true);
        FProtectBrush->SetOverlayShown(true);
    }
}

void TMainWindow::OnProtectShowMask() { FProtectBrush->SetOverlayShown(ActionProtectShowMask->isChecked()); }

void TMainWindow::OnProtectClear() { FProtectBrush->Clear(); }

std::shared_ptr<const TProtectMask> TMainWindow::ProtectMaskForMake() const
{
    if (!FProtectBrush) return nullptr;
    const std::shared_ptr<const TProtectMask> mask = FProtectBrush->Snapshot();
    // A mask of another size (never, but cheap to rule out) would be refused by the make.
    if (!mask || mask->Size() != TPoint{FSourceBitmap.Width(), FSourceBitmap.Height()}) return nullptr;
    return mask;
}

void TMainWindow::ProtectPictureReplaced()
{
    if (FProtectBrush) FProtectBrush->PictureReplaced();
}

void TMainWindow::ProtectPictureTurned(bool clockwise)
{
    if (FProtectBrush) FProtectBrush->PictureTurned(clockwise);
}

}  // namespace velmora
