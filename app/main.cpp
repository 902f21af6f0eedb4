// Velmora start-up: the application object, its title, the four forms in
// order, and the event loop.
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "About.h"
#include "CancelDlgUnit.h"
#include "Forms.h"
#include "Guards.h"
#include "InputLevelUnit.h"
#include "Translation.h"
#include "Unit1.h"

namespace {

// Answers --help and --version on the terminal, before any window (or display) is needed.
bool AnswerInfoOption(int argc, char* argv[])
{
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("Velmora %s\n", VELMORA_VERSION);
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf(
            "Usage: velmora [FILE]\n\n"
            "Opens the Velmora window; FILE (a .jpg, .jpeg or .bmp picture) is opened as\n"
            "File > Open does. Drag the spot marker, set the sliders on the Params page,\n"
            "choose a size from the Make menu, view the result through a look and save it.\n\n"
            "  --help     this text\n"
            "  --version  the version\n\n"
            "Extended mode: a file named like the program with the extension .ini\n"
            "(for example /usr/bin/velmora.ini), or when there is none\n"
            "$XDG_CONFIG_HOME/velmora/velmora.ini (~/.config/velmora/velmora.ini),\n"
            "holding the About box's date and address:\n"
            "  [AboutBox]\n  Version=<date shown in Help > About>\n  Mailto=<address shown there>\n\n"
            "The same make without a window: velmora-cli --help\n");
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (AnswerInfoOption(argc, argv)) return 0;
    // Past a file size limit a save must fail with a message, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // The display name follows the application name. Setting it as well would
    // make Qt append " — Velmora" to every dialog's title on X11.
    QApplication::setWindowIcon(velmora::MakeApplicationIcon());

    // The user's language, before the forms take their texts.
    const velmora::TWindowTranslation translation(QLocale::system().uiLanguages());
    velmora::TApplicationForms forms;
    velmora::TForm1* window = &forms.MainForm();
    window->show();
    // "velmora FILE" opens FILE as the Open command does, once the window is up.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        const QString path = QFileInfo(arguments.at(1)).absoluteFilePath();
        QTimer::singleShot(0, window, [window, path] { velmora::RunGuarded([&] { window->LoadPicture(path); }); });
    }
    return QApplication::exec();
}
