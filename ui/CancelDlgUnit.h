// The box that is up while the window's background work runs: the progress
// text and the button that stops the work.
//
// Protocol: the window opens it (Open) when a job starts; it is modal to the
// application but does not block the caller, so the window's event loop goes
// on serving paints and the clipboard. The cancel button, Esc and the close
// box set the modal result to mrCancel and emit cancelRequested; the box
// stays up until the window closes it (Finish) once the work has stopped, so
// a partial result is never shown behind a box that has gone.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora {

class TCancelDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrNone = 0;
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TCancelDlg(QWidget* parent = nullptr);
    ~TCancelDlg() override;

    QLabel* Comment;
    QPushButton* CancelBtn;

    // Shows the box with this progress text and modal result mrNone.
    void Open(const QString& comment = QString());
    int ModalResult() const { return FModalResult; }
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

    int FModalResult = mrNone;
    bool FClosing = false;
};

}  // namespace velmora
