// The four forms of the program, created at start-up in this order and kept
// for the whole run (app/main.cpp creates them; tests make their own).
#pragma once

#include <memory>

class QWidget;

namespace velmora {

class TMainWindow;
class TCancelDlg;
class TInputLevelForm;
class TAboutBox;

extern TMainWindow* MainWindow;
extern TCancelDlg* CancelDlg;
extern TInputLevelForm* InputLevelForm;
extern TAboutBox* AboutBox;

// Creates the four forms in their order and keeps them in the globals above;
// frees them in the reverse order, clearing each global before its form goes.
class TApplicationForms {
public:
    TApplicationForms();
    ~TApplicationForms();
    TApplicationForms(const TApplicationForms&) = delete;
    TApplicationForms& operator=(const TApplicationForms&) = delete;
    TMainWindow& MainForm() const { return *FMainWindow; }

private:
    std::unique_ptr<TMainWindow> FMainWindow;
    std::unique_ptr<TCancelDlg> FCancelDlg;
    std::unique_ptr<TInputLevelForm> FInputLevelForm;
    std::unique_ptr<TAboutBox> FAboutBox;
};

// Gives a form the pixel font size its fixed layout was drawn for.
void SetFormFont(QWidget* form, int pixelSize);

}  // namespace velmora
