#include "Forms.h"

#include <QFont>
#include <QWidget>

#include "About.h"
#include "CancelDlgUnit.h"
#include "InputLevelUnit.h"
#include "Unit1.h"

namespace velmora {

TForm1* Form1 = nullptr;
TCancelDlg* CancelDlg = nullptr;
TInputLevelForm* InputLevelForm = nullptr;
TAboutBox* AboutBox = nullptr;

TApplicationForms::TApplicationForms()
{
    FForm1 = std::make_unique<TForm1>();
    Form1 = FForm1.get();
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
    Form1 = nullptr;
    FForm1.reset();
}

void SetFormFont(QWidget* form, int pixelSize)
{
    QFont font = form->font();
    font.setPixelSize(pixelSize);
    form->setFont(font);
}

}  // namespace velmora
