// The program's four top-level windows (the main window, the cancel box, the
// level dialog and the About box), created at start-up in this order and kept
// for the whole run (app/main.cpp creates them; tests make their own).
#pragma once

#include <memory>

class QWidget;

namespace velmora {

class TMainWindow;
class TCancelDialog;
class TLevelDialog;
class TAboutBox;

extern TMainWindow* MainWindow;
extern TCancelDialog* CancelDialog;
extern TLevelDialog* LevelDialog;
extern TAboutBox* AboutBox;

// Creates the four windows in their order and keeps them in the globals above;
// frees them in the reverse order, clearing each global before its window goes.
class TAppWindows {
public:
    TAppWindows();
    ~TAppWindows();
    TAppWindows(const TAppWindows&) = delete;
    TAppWindows& operator=(const TAppWindows&) = delete;
    TMainWindow& Main() const { return *FMainWindow; }

private:
    std::unique_ptr<TMainWindow> FMainWindow;
    std::unique_ptr<TCancelDialog> FCancelDialog;
    std::unique_ptr<TLevelDialog> FLevelDialog;
    std::unique_ptr<TAboutBox> FAboutBox;
};

// Gives a window the pixel font size its fixed layout was drawn for.
void SetWindowFont(QWidget* window, int pixelSize);

}  // namespace velmora
