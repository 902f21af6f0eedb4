// The one message box of the window, and the message of an error that reached
// a command's guard.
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

}  // namespace velmora
