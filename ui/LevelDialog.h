// The level question: a modal dialog with a vertical slider whose value is the
// level, highest at the top, its two ends named.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora {

class TSlider;

class TLevelDialog : public QDialog {
    Q_OBJECT
public:
    explicit TLevelDialog(QWidget* parent = nullptr);
    ~TLevelDialog() override;

    QLabel* PromptLabel;
    TSlider* LevelSlider;
    QLabel* StrongLabel;
    QLabel* WeakLabel;
    QPushButton* OkButton;
    QPushButton* CancelButton;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The dialog's key handler; it sees every key before its controls and
    // swallows none.
    void OnKeyDown(int key, Qt::KeyboardModifiers shift);
};

// Asks for a level 0..maxLevel starting at level (clamped into the range);
// returns the chosen level, or -1 when the user cancels.
int ShowLevelDialog(const QString& title, const QString& prompt, int maxLevel, int level);

}  // namespace velmora
