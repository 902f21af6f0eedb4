/*
 * Creates and frees the program's forms, and sets a form's font size in pixels.
 */
#include "Forms.h"

#include <QFont>
#include <QWidget>

#include "About.h"
#include "CancelDlgUnit.h"
#include "InputLevelUnit.h"
#include "MainWindow.h"

namespace velmora {

TMainWindow* MainWindow = nullptr;
TCancelDlg* CancelDlg = nullptr;
TInputLevelForm* InputLevelForm = nullptr;
TAboutBox* AboutBox = nullptr;

TApplicationForms::TApplicationForms()
{
    // While a form is being constructed, its own global and the later ones are still null.
    FMainWindow = std::make_unique<TMainWindow>();
    MainWindow = FMainWindow.get();
    FCancelDlg = std::make_unique<TCancelDlg>();
    CancelDlg = FCancelDlg.get();
    FInputLevelForm = std::make_unique<TInputLevelForm>();
    InputLevelForm = FInputLevelForm.get();
    FAboutBox = std::make_unique<TAboutBox>();
    AboutBox = FAboutBox.get();
}

TApplicationForms::~TApplicationForms()
{
    AboutBox = nullptr;
    FAboutBox.reset();
    InputLevelForm = nullptr;
    FInputLevelForm.reset();
    CancelDlg = nullptr;
    FCancelDlg.reset();
    MainWindow = nullptr;
    FMainWindow.reset();
}

void SetFormFont(QWidget* form, int pixelSize)
{
    QFont font = form->font();
    // Pixels, unlike points, do not vary with the screen's DPI setting, so text keeps fitting the
    // fixed layout.
    font.setPixelSize(pixelSize);
    form->setFont(font);
}

}  // namespace velmora
