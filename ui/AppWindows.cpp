/*
 * Ties the lifetime of the top-level windows to one TAppWindows object and publishes them through
 * plain global pointers, which own nothing.
 */
#include "AppWindows.h"

#include <QFont>
#include <QWidget>

#include "About.h"
#include "CancelDialog.h"
#include "LevelDialog.h"
#include "MainWindow.h"

namespace velmora {

// Null outside the life of a TAppWindows. Two at once would overwrite each other's pointers.
TMainWindow* MainWindow = nullptr;
TCancelDialog* CancelDialog = nullptr;
TLevelDialog* LevelDialog = nullptr;
TAboutBox* AboutBox = nullptr;

TAppWindows::TAppWindows()
{
    // While a window is being constructed its own global is still null, but those of earlier
    // windows are set.
    FMainWindow = std::make_unique<TMainWindow>();
    MainWindow = FMainWindow.get();
    FCancelDialog = std::make_unique<TCancelDialog>();
    CancelDialog = FCancelDialog.get();
    FLevelDialog = std::make_unique<TLevelDialog>();
    LevelDialog = FLevelDialog.get();
    FAboutBox = std::make_unique<TAboutBox>();
    AboutBox = FAboutBox.get();
}

TAppWindows::~TAppWindows()
{
    AboutBox = nullptr;
    FAboutBox.reset();
    LevelDialog = nullptr;
    FLevelDialog.reset();
    CancelDialog = nullptr;
    FCancelDialog.reset();
    MainWindow = nullptr;
    FMainWindow.reset();
}

void SetWindowFont(QWidget* window, int pixelSize)
{
    // Changing a copy of the current font keeps its family and weight.
    QFont font = window->font();
    font.setPixelSize(pixelSize);
    window->setFont(font);
}

}  // namespace velmora
