#include "Translation.h"

#include <QCoreApplication>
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
    if (PrefersJapanese(uiLanguages)) return;
    auto translator = std::make_unique<QTranslator>();
    // Built into the resources, so it is always there; without it the window keeps its own texts.
    if (!translator->load(QStringLiteral(":/i18n/velmora_en.qm"))) return;
    QCoreApplication::installTranslator(translator.get());
    FTranslator = std::move(translator);
}

TWindowTranslation::~TWindowTranslation()
{
    if (FTranslator) QCoreApplication::removeTranslator(FTranslator.get());
}

}  // namespace velmora
