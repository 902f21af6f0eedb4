// The fixtures the GUI tests share: the four windows created as the program
// creates them, a settings file in a temporary folder, a message sink so no
// test blocks on a message box, and a helper that answers modal dialogs from a
// timer. GuiTestMain.cpp holds the tests' main().
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "About.h"
#include "AppWindows.h"
#include "CancelDialog.h"
#include "Guards.h"
#include "LevelDialog.h"
#include "MainWindow.h"
#include "TestSupport.h"

namespace velmora::test {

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
