#include "Forms.h"

#include <QFont>
#include <QWidget>

namespace velmora {

TForm1* Form1 = nullptr;
TCancelDlg* CancelDlg = nullptr;
TInputLevelForm* InputLevelForm = nullptr;
TAboutBox* AboutBox = nullptr;

void SetFormFont(QWidget* form, int pixelSize)
{
    QFont font = form->font();
    font.setPixelSize(pixelSize);
    form->setFont(font);
}

}  // namespace velmora
