#include "Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

namespace velmora {

bool PrefersJapanese(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        // "ja", "ja-JP", "ja_JP.UTF-8": the language is what stands before the first separator.
        const QString language = name.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0).toLower();
        if (language == u"ja") return true;
        if (language == u"en") return false;
    }
    return false;
}

TWindowTranslation::TWindowTranslation(const QStringList& uiLanguages)
{
    if (PrefersJapanese(uiLanguages)) {
        // Qt's own dialogs (file, colour, message buttons) in Japanese too, from
        // the system's Qt translations (qt6-translations-l10n); without them
        // those dialogs stay English.
        auto qtTranslator = std::make_unique<QTranslator>();
        if (!qtTranslator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                                QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return;
        QCoreApplication::installTranslator(qtTranslator.get());
        FQtTranslator = std::move(qtTranslator);
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    // Built into the resources, so it is always there; without it the window keeps its own texts.
    if (!translator->load(QStringLiteral(":/i18n/velmora_en.qm"))) return;
    QCoreApplication::installTranslator(translator.get());
    FTranslator = std::move(translator);
}

TWindowTranslation::~TWindowTranslation()
{
    if (FTranslator) QCoreApplication::removeTranslator(FTranslator.get());
    if (FQtTranslator) QCoreApplication::removeTranslator(FQtTranslator.get());
}

}  // namespace velmora
