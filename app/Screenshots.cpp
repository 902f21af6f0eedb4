// Makes the README's pictures from the real window: run under a virtual X
// server by scripts/screenshots.sh. Arguments: PHOTO OUTPUT_FOLDER.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "About.h"
#include "AppWindows.h"
#include "CancelDialog.h"
#include "LevelDialog.h"
#include "MainWindow.h"
#include "PaintPanel.h"

namespace {

// The window's parts by the object names it gives them.
template <typename T>
T* Part(const velmora::TMainWindow& window, const char* name)
{
    for (QObject* object : window.findChildren<QObject*>(QString::fromLatin1(name)))
        if (T* part = dynamic_cast<T*>(object)) return part;
    std::fprintf(stderr, "velmora-screenshots: the window has no %s\n", name);
    std::exit(1);
}

// Drives the real main window through three states and saves each as a PNG for the README. main
// writes a settings file, shows the window, loads the photo, then changes the controls between
// calls to Grab. Grab runs Settle first, so that events from the last change are handled before
// the window is drawn. The exit code is 2 for wrong arguments and 1 when the settings file cannot
// be opened or a picture cannot be saved.
void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// The window's open and make run in the background; the shots wait for them
// in an event loop that sleeps between events (a processEvents loop given a
// time drops WaitForMoreEvents and spins, taking a core from the make).
void WaitForWork(const velmora::TMainWindow& window)
{
    if (!window.WorkUnderWay()) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!window.WorkUnderWay()) loop.quit();
    });
    poll.start(20);
    loop.exec();
}

bool Grab(QWidget* window, const QString& path)
{
    Settle();
    const bool saved = window->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-screenshots PHOTO OUTPUT_FOLDER\n");
        return 2;
    }
    const QString photo = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));

    // Extended mode, so the Params page shows every slider.
    QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("velmora.ini"));
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(QStringLiteral("[AboutBox]\nVersion=%1\nMailto=%2\n")
                   .arg(QLatin1String(velmora::kReleaseDate), QLatin1String(velmora::kContactAddress))
                   .toUtf8());
    file.close();

    velmora::TAppWindows windows;
    velmora::TMainWindow& window = windows.Main();
    window.SetSettingsFileName(settings);
    window.resize(760, 600);
    window.show();
    Settle();
    window.LoadPicture(photo);
    WaitForWork(window);
    // The spot a little left of and above the middle.
    auto* marker = Part<velmora::TSpotMarker>(window, "Shape_SpotMarker");
    marker->move(marker->x() - 90, marker->y() - 40);
    bool ok = Grab(&window, out.filePath(QStringLiteral("src.png")));

    Part<velmora::TSlider>(window, "TrackBar_Length")->SetPosition(2);
    Part<velmora::TSlider>(window, "TrackBar_Chromatic")->SetPosition(-3);
    Part<velmora::TSlider>(window, "TrackBar_Twist")->SetPosition(-2);
    auto* pages = Part<QTabWidget>(window, "PageControl1");
    pages->setCurrentIndex(2);
    ok = Grab(&window, out.filePath(QStringLiteral("params.png"))) && ok;

    Part<velmora::TAction>(window, "ActionBoke1200xN")->trigger();
    WaitForWork(window);
    // Sepia at level 4, without its level question.
    auto* sepia = Part<velmora::TAction>(window, "ActionViewSepia");
    sepia->SetTag(50004);
    sepia->setChecked(true);
    Part<velmora::TPaintPanel>(window, "FDstPanel")->update();
    pages->setCurrentIndex(1);
    ok = Grab(&window, out.filePath(QStringLiteral("dst-sepia.png"))) && ok;
    return ok ? 0 : 1;
}
