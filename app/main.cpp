// Velmora start-up: the application object, its title, the four windows in
// order, and the event loop.
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "About.h"
#include "AppWindows.h"
#include "CancelDialog.h"
#include "Guards.h"
#include "LevelDialog.h"
#include "MainWindow.h"
#include "Translation.h"

namespace {

// Answers --help and --version on the terminal, before any window (or display)
// is needed; -1 when the arguments are for the window.
int AnswerOnTerminal(int argc, char* argv[])
{
    if (argc != 2) return -1;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("Velmora %s\n", VELMORA_VERSION);
        return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf(
            "Usage: velmora [FILE]\n\n"
            "Opens the Velmora window; FILE (a JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF or\n"
            "BMP picture) is opened as File > Open does. Drag the spot marker, set the\n"
            "sliders on the Params page, choose a size from the Make menu, view the result\n"
            "through a look and save it.\n\n"
            "  --help     this text\n"
            "  --version  the version\n\n"
            "Extended mode: a file named like the program with the extension .ini\n"
            "(for example /usr/bin/velmora.ini), or when there is none\n"
            "$XDG_CONFIG_HOME/velmora/velmora.ini (~/.config/velmora/velmora.ini),\n"
            "holding the About box's date and address:\n"
            "  [AboutBox]\n  Version=<date shown in Help > About>\n  Mailto=<address shown there>\n\n"
            "The same make without a window: velmora-cli --help\n");
        return 0;
    }
    // An option the window does not know is a mistake, not a file name
    // ("./-name" opens a file whose name starts with a dash).
    if (argv[1][0] == '-' && argv[1][1] != '\0') {
        std::fprintf(stderr, "velmora: unknown option %s (velmora --help lists the options)\n", argv[1]);
        return 2;
    }
    return -1;
}

// Qt's own message for a missing display ends in "Reinstalling the
// application may fix this problem", which it will not.
bool HaveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (const int status = AnswerOnTerminal(argc, argv); status >= 0) return status;
    if (!HaveDisplay()) {
        std::fprintf(stderr,
                     "velmora: the window needs a display (DISPLAY or WAYLAND_DISPLAY is not set); "
                     "velmora-cli makes the same picture without one\n");
        return 1;
    }
    // Past a file size limit a save must fail with a message, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // The display name follows the application name. Setting it as well would
    // make Qt append " — Velmora" to every dialog's title on X11.
    QApplication::setWindowIcon(velmora::MakeApplicationIcon());

    // The user's language, before the windows take their texts.
    const velmora::TWindowTranslation translation(QLocale::system().uiLanguages());
    velmora::TAppWindows windows;
    velmora::TMainWindow* window = &windows.Main();
    window->show();
    // "velmora FILE" opens FILE as the Open command does, once the window is up.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        const QString path = QFileInfo(arguments.at(1)).absoluteFilePath();
        QTimer::singleShot(0, window, [window, path] { velmora::RunGuarded([&] { window->LoadPicture(path); }); });
    }
    return QApplication::exec();
}
