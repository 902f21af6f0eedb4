// The one message box of the window, the guard every command runs in, and the
// hourglass cursor.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>

namespace velmora {

// Shows text in a message box ("\r\n" line breaks are shown as line breaks).
// While a TMessageSink exists the text is recorded there instead, so tests never
// block on a modal box.
void ShowMessage(const QString& text);

// Records the texts ShowMessage is given. It lives as a child of the
// application object, found by type, so no global is needed to reach it.
class TMessageSink : public QObject {
    Q_OBJECT
public:
    TMessageSink();
    ~TMessageSink() override;
    TMessageSink(const TMessageSink&) = delete;
    TMessageSink& operator=(const TMessageSink&) = delete;

    QStringList Messages;
    void Clear() { Messages.clear(); }
    QString Last() const { return Messages.isEmpty() ? QString() : Messages.last(); }
};

// Shows the message of an exception that reached a command's guard.
void ShowExceptionMessage(std::exception_ptr error) noexcept;

// Runs a command so that no exception crosses the Qt event loop: an error is
// shown by its message. Hourglass cursors are THourglass guards inside the
// command, so unwinding has restored them before the message appears.
template <class F>
bool RunGuarded(F&& command) noexcept
{
    try {
        command();
        return true;
    } catch (...) {
        ShowExceptionMessage(std::current_exception());
    }
    return false;
}

// The wait cursor for as long as the guard lives, restored on every path.
class THourglass {
public:
    THourglass();
    ~THourglass();
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

}  // namespace velmora
