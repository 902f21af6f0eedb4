// The modal box that is up for the whole of a make: the progress text and the
// button that stops the make.
//
// Modal-result protocol: the make runs inside this dialog's own modal loop
// (the make event is dispatched there), and the engine's wait loop pumps
// events while it runs. The cancel button and Esc only set the modal result
// to 2 then; the engine sees "visible with modal result 2" and stops. The
// dialog closes once control is back in its own loop: the make handler holds
// a TBusy guard while it runs, and a result set during that time closes the
// dialog when the last guard ends.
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

    // Shows the dialog modally with modal result 0; returns the modal result
    // it closed with.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // A non-zero result closes the dialog, at once when no make runs inside
    // its loop, otherwise when the make handler has returned.
    void SetModalResult(int result);

    // Held by the make handler while it runs inside the dialog's loop.
    class TBusy {
    public:
        explicit TBusy(TCancelDlg& dialog);
        ~TBusy();
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;

    private:
        TCancelDlg& FDialog;
    };
    bool IsBusy() const { return FBusyDepth > 0; }

    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseIfResult();

    int FModalResult = mrNone;
    int FBusyDepth = 0;
    bool FClosing = false;
};

}  // namespace velmora
