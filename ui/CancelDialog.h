// The box that is up while the window's background work runs: the progress
// text and the button that stops the work.
//
// Protocol: the window opens it (Open) when a job starts; it is modal to the
// application but does not block the caller, so the window's event loop goes
// on serving paints and the clipboard. The cancel button, Esc and the close
// box make the outcome kCancelled and emit cancelRequested; the box
// stays up until the window closes it (Finish) once the work has stopped, so
// a partial result is never shown behind a box that has gone.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora {

class TCancelDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNoOutcome = 0;
    static constexpr int kFinished = 1;
    static constexpr int kCancelled = 2;

    explicit TCancelDialog(QWidget* parent = nullptr);
    ~TCancelDialog() override;

    QLabel* Comment;
    QPushButton* CancelButton;

    // Shows the box with this progress text and outcome kNoOutcome.
    void Open(const QString& comment = QString());
    // kNoOutcome while it is up unasked, kCancelled once the user asked to
    // stop, kFinished when the work ended without that.
    int Outcome() const { return FOutcome; }
    // Closes the box: the work it stood for is over.
    void Finish();

    void done(int result) override;
    void reject() override;

signals:
    // The user asked to stop (button, Esc or close box), once per opening.
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RequestCancel();

    int FOutcome = kNoOutcome;
    bool FClosing = false;
};

}  // namespace velmora
