// The fixtures the GUI tests share: the four windows created as the program
// creates them, a settings file in a temporary folder, a message sink so no
// test blocks on a message box, and a helper that answers modal dialogs from a
// timer. GuiTestMain.cpp holds the tests' main().
//
// The tests reach the main window as a user does: its widgets, menus and
// actions by their object names (Child, and the fixture's Slider, Action...),
// its pictures and work through its public methods. TMainWindowTestAccess
// (State() in the fixture) is the one way to what no widget shows.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "About.h"
#include "AppWindows.h"
#include "CancelDialog.h"
#include "Guards.h"
#include "LevelDialog.h"
#include "MainWindow.h"
#include "PaintPanel.h"
#include "ProtectBrush.h"
#include "TestSupport.h"

namespace velmora {

// What a test sets up or reads that no widget of the window shows: the
// pictures and the store it holds, the crop, the look last applied and its
// colour, the live preview, and the few steps the tests take one at a time.
class TMainWindowTestAccess {
public:
    explicit TMainWindowTestAccess(TMainWindow* window) : FWindow(*window) {}

    TBitmap& Source() { return FWindow.FSourceBitmap; }
    TBitmap& Result() { return FWindow.FResultBitmap; }
    TSegmentStore& Store() { return FWindow.FSegmentStore; }
    // The 16-bit picture held beside the source (null for none), as decoded.
    const TDeepBitmap* DeepSource() const { return FWindow.FDeepSource.get(); }
    TPoint& Aspect() { return FWindow.FAspect; }
    int32_t& CropShift() { return FWindow.FCropShift; }
    int32_t ViewMode() const { return FWindow.FViewMode; }
    uint32_t LookColour() const { return FWindow.FLookColour.Colour; }
    TLivePreview* LivePreview() { return FWindow.FLivePreview.get(); }
    QString LastHandler() const { return FWindow.FLastHandler; }

    void RequestLivePreview() { FWindow.RequestLivePreview(); }
    void CheckViewMode(int32_t code) { FWindow.CheckViewMode(code); }
    QString ViewDialogTitle() const { return FWindow.ViewDialogTitle(); }
    void CentreSpotMarker() { FWindow.CentreSpotMarker(); }
    bool LivePreviewOn() const { return FWindow.LivePreviewOn(); }
    void ShowProgress(int32_t rows, int32_t total) { FWindow.ShowProgress(rows, total); }
    void RunEnded() { FWindow.RunEnded(); }
    static bool IsJapaneseUI() { return TMainWindow::IsJapaneseUI(); }
    static bool IsLeftButtonDown() { return TMainWindow::IsLeftButtonDown(); }
    static bool IsShiftDown() { return TMainWindow::IsShiftDown(); }
    TProtectBrush* ProtectBrush() { return FWindow.FProtectBrush; }
    std::shared_ptr<const TProtectMask> ProtectMaskForMake() const { return FWindow.ProtectMaskForMake(); }
    void ProtectPictureReplaced() { FWindow.ProtectPictureReplaced(); }
    void LivePreviewSourceChanged() { FWindow.LivePreviewSourceChanged(); }

private:
    TMainWindow& FWindow;
};

}  // namespace velmora

namespace velmora::test {

// The child of parent with this object name and type. A missing one fails the
// test, naming what was looked for, and ends it (the exception stops the body).
template <typename T>
T* Child(const QObject* parent, const char* name)
{
    for (QObject* object : parent->findChildren<QObject*>(QString::fromLatin1(name)))
        if (T* child = dynamic_cast<T*>(object)) return child;
    const std::string what = std::string("no ") + T::staticMetaObject.className() + " named \"" + name + "\" in " +
                             parent->objectName().toStdString();
    ADD_FAILURE() << what;
    throw std::logic_error(what);
}

// The main window's parts, by the object names the program gives them.
inline TAction* FindAction(const TMainWindow& window, const char* name) { return Child<TAction>(&window, name); }
inline TSlider* FindSlider(const TMainWindow& window, const char* name) { return Child<TSlider>(&window, name); }
inline TClickLabel* FindLabel(const TMainWindow& window, const char* name) { return Child<TClickLabel>(&window, name); }
inline QMenu* FindMenu(const TMainWindow& window, const char* name) { return Child<QMenu>(&window, name); }
inline TPaintPanel* SrcPanelOf(const TMainWindow& window) { return Child<TPaintPanel>(&window, "FSrcPanel"); }
inline TPaintPanel* DstPanelOf(const TMainWindow& window) { return Child<TPaintPanel>(&window, "FDstPanel"); }
inline TSpotMarker* MarkerOf(const TMainWindow& window) { return Child<TSpotMarker>(&window, "Shape_SpotMarker"); }
inline QTabWidget* PagesOf(const TMainWindow& window) { return Child<QTabWidget>(&window, "PageControl1"); }
inline TStatusBar* StatusBarOf(const TMainWindow& window) { return Child<TStatusBar>(&window, "StatusBar1"); }

// The window's commands in the order of its action list.
inline QList<TAction*> ActionList(const TMainWindow& window)
{
    QList<TAction*> actions;
    for (QAction* action : window.actions())
        if (auto* command = dynamic_cast<TAction*>(action)) actions.append(command);
    return actions;
}

// Drops the files on the window as a file manager does (local paths).
inline void DropFiles(TMainWindow& window, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    // Straight to the window's handler: the application drops a drop that no
    // drag under way announced.
    static_cast<QObject&>(window).event(&drop);
}

// Settings file texts.
inline std::string ExtendedSettings()
{
    // Appended rather than chained with +: GCC 12 at -O3 warns falsely (array-bounds) on the chain.
    std::string text = "[AboutBox]\nVersion=";
    text.append(kReleaseDate).append("\nMailto=").append(kContactAddress).append("\n");
    return text;
}

// The four windows in start-up order, with the globals pointing at them.
class WindowsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sink = std::make_unique<TMessageSink>();
        Windows = std::make_unique<TAppWindows>();
        Form = &Windows->Main();
        Cancel = CancelDialog;
        Level = LevelDialog;
        About = AboutBox;
        SettingsPath = Dir.File("velmora.ini");
        Form->SetSettingsFileName(QString::fromStdString(SettingsPath));
    }

    void TearDown() override
    {
        Form = nullptr;
        Cancel = nullptr;
        Level = nullptr;
        About = nullptr;
        Windows.reset();
        Sink.reset();
    }

    void WriteSettings(const std::string& text)
    {
        WriteBytes(SettingsPath, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Shows the window at its start-up size; OnShown runs on the way.
    void ShowForm()
    {
        Form->show();
        QApplication::processEvents();
    }

    // The window's open, make, save and copy run in the background: this waits,
    // serving the event loop as the program's own loop would, until the work
    // is over and its outcome shown.
    void WaitForWork()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->WorkUnderWay(); }, 120000))
            << "the window's work never ended";
    }

    TempDir Dir;
    std::string SettingsPath;
    std::unique_ptr<TMessageSink> Sink;
    std::unique_ptr<TAppWindows> Windows;
    // The main window's parts by their object names, and its hidden state.
    TAction* Action(const char* name) const { return FindAction(*Form, name); }
    TSlider* Slider(const char* name) const { return FindSlider(*Form, name); }
    TClickLabel* Label(const char* name) const { return FindLabel(*Form, name); }
    QMenu* Menu(const char* name) const { return FindMenu(*Form, name); }
    TPaintPanel* SrcPanel() const { return SrcPanelOf(*Form); }
    TPaintPanel* DstPanel() const { return DstPanelOf(*Form); }
    TSpotMarker* Marker() const { return MarkerOf(*Form); }
    QTabWidget* Pages() const { return PagesOf(*Form); }
    TStatusBar* StatusBar() const { return StatusBarOf(*Form); }
    TMainWindowTestAccess State() const { return TMainWindowTestAccess(Form); }

    TMainWindow* Form = nullptr;
    TCancelDialog* Cancel = nullptr;
    TLevelDialog* Level = nullptr;
    TAboutBox* About = nullptr;
};

// Answers modal dialogs as they come up, one handler per dialog, polled from
// a timer while the code under test runs its modal loops. A dialog for which
// no handler is left is rejected.
class ModalAnswers {
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalAnswers(std::vector<Handler> handlers = {}) : FHandlers(std::move(handlers))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    int Answered() const { return FAnswered; }

private:
    // Every handler closes its dialog, so a visible modal widget is always a
    // new question (the level dialog comes up again for the next one).
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        ++FAnswered;
        if (FNext < FHandlers.size()) {
            FHandlers[FNext++](modal);
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }

    std::vector<Handler> FHandlers;
    std::size_t FNext = 0;
    int FAnswered = 0;
    QTimer FTimer;
};

// One level question as the dialog showed it.
struct LevelQuestion {
    QString Title;
    QString Prompt;
    int Maximum = -1;
    int Initial = -1;  // the level the slider started at
    int TickInterval = 0;
};

// Answers a level question with answer (a level), or cancels it when answer
// is negative; records the question first.
inline ModalAnswers::Handler LevelAnswer(int answer, std::vector<LevelQuestion>* record = nullptr)
{
    return [answer, record](QWidget* modal) {
        auto* form = qobject_cast<TLevelDialog*>(modal);
        ASSERT_NE(form, nullptr) << "expected the level dialog";
        const int maximum = form->LevelSlider->Max();
        if (record)
            record->push_back({form->windowTitle(), form->PromptLabel->text(), maximum, form->LevelSlider->Position(),
                               form->LevelSlider->tickInterval()});
        if (answer < 0) {
            form->CancelButton->click();
        } else {
            form->LevelSlider->SetPosition(answer);
            form->OkButton->click();
        }
    };
}

}  // namespace velmora::test
