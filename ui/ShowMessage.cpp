/*
 * Delivers a text to the recording sink if one exists, otherwise to a modal box. The sink is
 * looked up on every call, so creating or destroying one takes effect at once, and exceptions take
 * the same path once turned into text.
 */
#include "ShowMessage.h"

#include <QApplication>
#include <QMessageBox>

namespace velmora {

namespace {

TMessageSink* FindSink()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return nullptr;
    return application->findChild<TMessageSink*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

// Being a direct child of the application is what lets FindSink find it, so the application object
// must exist first.
TMessageSink::TMessageSink() : QObject(QCoreApplication::instance()) {}

TMessageSink::~TMessageSink() = default;

void ShowMessage(const QString& text)
{
    if (TMessageSink* sink = FindSink()) {
        sink->Messages.append(text);
        return;
    }
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), shown, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void ShowExceptionMessage(std::exception_ptr error) noexcept
{
    try {
        try {
            // Rethrowing is the way to reach the stored exception's type; error must not be null.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ShowMessage(QString::fromUtf8(e.what()));
        } catch (...) {
            ShowMessage(QStringLiteral("unexpected error"));
        }
    } catch (...) {
        // Showing the message failed as well (out of memory); nothing more can be done.
    }
}

}  // namespace velmora
