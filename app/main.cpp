// Velmora start-up: the application object, its title, the four forms in
// order, and the event loop.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <memory>

#include "About.h"
#include "CancelDlgUnit.h"
#include "Forms.h"
#include "InputLevelUnit.h"
#include "ShowMessage.h"
#include "Unit1.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(velmora::MakeApplicationIcon());

    auto form1 = std::make_unique<velmora::TForm1>();
    velmora::Form1 = form1.get();
    auto cancelDlg = std::make_unique<velmora::TCancelDlg>();
    velmora::CancelDlg = cancelDlg.get();
    auto inputLevelForm = std::make_unique<velmora::TInputLevelForm>();
    velmora::InputLevelForm = inputLevelForm.get();
    auto aboutBox = std::make_unique<velmora::TAboutBox>();
    velmora::AboutBox = aboutBox.get();

    form1->show();
    // "velmora FILE" opens FILE as the Open command does, once the window is up.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        const QString path = QFileInfo(arguments.at(1)).absoluteFilePath();
        velmora::TForm1* window = form1.get();
        QTimer::singleShot(0, window, [window, path] { velmora::RunGuarded([&] { window->LoadPicture(path); }); });
    }
    const int result = QApplication::exec();

    velmora::AboutBox = nullptr;
    aboutBox.reset();
    velmora::InputLevelForm = nullptr;
    inputLevelForm.reset();
    velmora::CancelDlg = nullptr;
    cancelDlg.reset();
    velmora::Form1 = nullptr;
    form1.reset();
    return result;
}
