#include "LevelDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "AppWindows.h"
#include "Controls.h"

namespace velmora {

namespace {
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;
}  // namespace

TLevelDialog::TLevelDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InputLevelForm"));
    setWindowTitle(QStringLiteral("InputLevelForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetWindowFont(this, 11);
    // Wide enough for a window manager to draw the title beside its buttons
    // (at 100 pixels the title bar had room for the buttons alone).
    constexpr int kWidth = 160;
    constexpr int kLeft = (kWidth - 100) / 2;
    setFixedSize(kWidth, 208);

    PromptLabel = new QLabel(QStringLiteral("PromptLabel"), this);
    PromptLabel->setObjectName(QStringLiteral("PromptLabel"));
    PromptLabel->setGeometry(0, 0, kWidth, 33);
    PromptLabel->setAlignment(Qt::AlignCenter);
    PromptLabel->setTextFormat(Qt::PlainText);

    // The slider's value is the level, highest at the top, so its fill grows
    // from the bottom with the level.
    LevelSlider = new TSlider(this);
    LevelSlider->setObjectName(QStringLiteral("LevelTrackBar"));
    LevelSlider->setAccessibleName(tr("レベル"));
    LevelSlider->setGeometry(kLeft + 32, 39, 33, 101);
    LevelSlider->setInvertedAppearance(false);
    LevelSlider->setInvertedControls(false);
    LevelSlider->SetMin(0);
    LevelSlider->SetMax(9);
    LevelSlider->SetFrequency(2);
    // The prompt's accelerator (a caption such as "白黒(&K)") moves to the slider.
    PromptLabel->setBuddy(LevelSlider);

    // The two ends in words.
    StrongLabel = new QLabel(tr("強"), this);
    StrongLabel->setObjectName(QStringLiteral("StrongLabel"));
    StrongLabel->setGeometry(kLeft + 67, 39, kWidth - kLeft - 67, 16);
    StrongLabel->setTextFormat(Qt::PlainText);
    WeakLabel = new QLabel(tr("弱"), this);
    WeakLabel->setObjectName(QStringLiteral("WeakLabel"));
    WeakLabel->setGeometry(kLeft + 67, 124, kWidth - kLeft - 67, 16);
    WeakLabel->setTextFormat(Qt::PlainText);

    OkButton = new QPushButton(tr("&Ok"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setAccessibleName(tr("OK"));
    OkButton->setGeometry(kLeft + 8, 143, 84, 25);
    OkButton->setAutoDefault(false);

    CancelButton = new QPushButton(tr("キャンセル(&C)"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAccessibleName(tr("キャンセル"));
    CancelButton->setGeometry(kLeft + 8, 175, 84, 25);
    CancelButton->setAutoDefault(false);

    setTabOrder(LevelSlider, OkButton);
    setTabOrder(OkButton, CancelButton);

    connect(OkButton, &QPushButton::clicked, this, [this] { done(kModalOk); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(kModalCancel); });

    // Key preview: the dialog sees the keys of its controls first.
    for (QWidget* control :
         {static_cast<QWidget*>(LevelSlider), static_cast<QWidget*>(OkButton), static_cast<QWidget*>(CancelButton)})
        control->installEventFilter(this);
}

TLevelDialog::~TLevelDialog() = default;

bool TLevelDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        OnKeyDown(key->key(), key->modifiers());
    }
    return QDialog::eventFilter(watched, event);
}

void TLevelDialog::OnKeyDown(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        done(kModalOk);
    else if (key == Qt::Key_Cancel)
        done(kModalCancel);
}

void TLevelDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    LevelSlider->setFocus();
}

int ShowLevelDialog(const QString& title, const QString& prompt, int maxLevel, int level)
{
    TLevelDialog* dialog = LevelDialog;
    if (!dialog) return -1;
    dialog->setWindowTitle(title);
    dialog->PromptLabel->setText(prompt);
    // The slider is named after the question, without its access key: "白黒(&K)" reads 白黒.
    QString name = prompt;
    name.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    name.remove(QRegularExpression(QStringLiteral("&(?=.)")));
    dialog->LevelSlider->setAccessibleName(name);
    dialog->LevelSlider->SetMin(0);
    dialog->LevelSlider->SetMax(maxLevel);
    dialog->LevelSlider->SetFrequency(maxLevel <= 5 ? 1 : 2);
    // The slider clamps the level into its range.
    dialog->LevelSlider->SetPosition(level);
    if (dialog->exec() != kModalOk) return -1;
    return dialog->LevelSlider->Position();
}

}  // namespace velmora
