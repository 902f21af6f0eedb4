// The About box: the program's icon, name, release date and contact address.
// The captions of Version and Mailto are also what the settings file must
// hold to switch extended mode on.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QLabel>

#include <functional>

class QFrame;
class QPushButton;

namespace velmora {

// The release date and contact address, in one place.
inline constexpr char kReleaseDate[] = "2026/12/15";
inline constexpr char kContactAddress[] = "velmora@example.org";
inline constexpr char kVersionCaption[] = "Version: 2026/12/15";
inline constexpr char kMailtoCaption[] = "mailto:velmora@example.org";

// A label that reports clicks and the mouse entering and leaving it.
class TLinkLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    QFrame* Frame;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    TLinkLabel* Mailto;
    QPushButton* OKButton;

    void OnCreated();
    void OnShown();
    void MailtoClick();
    void MailtoMouseEnter();
    void MailtoMouseLeave();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPalette FMailtoPalette;
    QFont FMailtoFont;
};

// The program's icon in its sizes, from the resources.
QIcon MakeApplicationIcon();

}  // namespace velmora
