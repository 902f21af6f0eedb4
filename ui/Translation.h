// The window's language. Its own texts are Japanese and English as written in
// the code; a user whose languages put Japanese before English reads them as
// they are, everyone else gets the English translation (i18n/velmora_en.ts,
// compiled into the program's resources).
#pragma once

#include <QStringList>

#include <memory>

class QTranslator;

namespace velmora {

// True when Japanese comes before English in the user's languages (BCP 47 or
// POSIX names, most preferred first, as QLocale::uiLanguages gives them).
bool PrefersJapanese(const QStringList& uiLanguages);

// Installs the English translation for as long as it lives, unless the
// languages prefer Japanese; then it installs Qt's own Japanese translation
// for Qt's dialogs, when the system has it. Create it before the windows: they
// take their texts when they are built.
class TWindowTranslation {
public:
    explicit TWindowTranslation(const QStringList& uiLanguages);
    ~TWindowTranslation();
    TWindowTranslation(const TWindowTranslation&) = delete;
    TWindowTranslation& operator=(const TWindowTranslation&) = delete;
    bool Installed() const { return FTranslator != nullptr; }
    bool QtJapaneseInstalled() const { return FQtTranslator != nullptr; }

private:
    std::unique_ptr<QTranslator> FTranslator;
    std::unique_ptr<QTranslator> FQtTranslator;
};

}  // namespace velmora
