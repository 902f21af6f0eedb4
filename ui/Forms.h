// The four forms of the program, created at start-up in this order and kept
// for the whole run (app/main.cpp creates them; tests make their own).
#pragma once

class QWidget;

namespace velmora {

class TForm1;
class TCancelDlg;
class TInputLevelForm;
class TAboutBox;

extern TForm1* Form1;
extern TCancelDlg* CancelDlg;
extern TInputLevelForm* InputLevelForm;
extern TAboutBox* AboutBox;

// Gives a form the pixel font size its fixed layout was drawn for.
void SetFormFont(QWidget* form, int pixelSize);

}  // namespace velmora
