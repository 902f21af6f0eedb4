// The window's language: Japanese users read the window's own texts, everyone
// else the English translation, and in English no text of any action, menu,
// dialog or message is left in Japanese.
#include <QAbstractButton>
#include <QClipboard>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QXmlStreamReader>

#include "GuiTestSupport.h"
#include "PaintPanel.h"
#include "Translation.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Kana, CJK punctuation, ideographs and full-width forms.
bool HasJapanese(const QString& text)
{
    // Static, so the pattern is compiled once. The ellipsis (U+2026) and the multiplication sign
    // (U+00D7) lie outside the ranges, so English texts such as "600 × 450" pass.
    static const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(japanese);
}

// The list is taken in order and the first entry that is Japanese or English decides; others are
// passed over. For de-DE, ja-JP, en-US that is ja-JP, so the answer is true. A list with neither,
// or an empty one, gives false, which means English.
TEST(LanguageChoice, FollowsTheFirstOfJapaneseAndEnglishInTheUsersLanguages)
{
    const struct {
        QStringList Languages;
        bool Japanese;
    } cases[] = {
        {{"ja-JP", "ja"}, true},
        {{"ja_JP.UTF-8"}, true},
        {{"de-DE", "ja-JP", "en-US"}, true},  // no German texts: the next language that has them
        {{"en-US", "ja-JP"}, false},
        {{"de-DE"}, false},
        {{"C"}, false},
        {{}, false},
        {{"jv-ID"}, false},  // Javanese is not Japanese
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrefersJapanese(c.Languages), c.Japanese) << c.Languages.join(',').toStdString();
}

TEST(LanguageChoice, OnlyNonJapaneseUsersGetATranslator)
{
    {
        // The window's source texts are Japanese already, and translate returns the source text
        // when no translator knows it. Japanese users therefore need no translator for the window,
        // only one for Qt's dialogs, whose source texts are English.
        const TWindowTranslation japanese({"ja-JP"});
        EXPECT_FALSE(japanese.Installed());
        EXPECT_EQ(QCoreApplication::translate("velmora::TMainWindow", "表示"), "表示");
        // Qt's own dialogs speak Japanese too (qt6-translations-l10n, scripts/deps.sh).
        EXPECT_TRUE(japanese.QtJapaneseInstalled());
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "キャンセル");
    }
    {
        // French has no texts of its own here, so this user gets the English translation. Qt's own
        // texts need nothing installed, since they fall back to their English source.
        const TWindowTranslation english({"fr-FR"});
        EXPECT_TRUE(english.Installed());
        EXPECT_FALSE(english.QtJapaneseInstalled());
        EXPECT_EQ(QCoreApplication::translate("velmora::TMainWindow", "表示"), "View");
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    }
    EXPECT_EQ(QCoreApplication::translate("velmora::TMainWindow", "表示"), "表示")
        << "the translator goes with its owner";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel") << "Qt's goes with its owner too";
}

// An element's text, with the characters the translation source writes as
// <byte value="xd"/> (a carriage return, for instance) put back.
QString ReadText(QXmlStreamReader& xml)
{
    // The reader has to stand on the element's start tag. Tokens are consumed up to its end tag,
    // so the caller's loop goes on behind the element.
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) text += xml.text();
        // The value is an x followed by hexadecimal digits. For "xd", mid(1) leaves "d", which is
        // 13, the carriage return.
        if (xml.isStartElement() && xml.name() == u"byte")
            text += QChar(xml.attributes().value(QStringLiteral("value")).mid(1).toUInt(nullptr, 16));
        // The end tag of a byte element lies inside the text, so it must not end the loop; text
        // after it still belongs to the element.
        if (xml.isEndElement() && xml.name() != u"byte") break;
    }
    return text;
}

// The translation source is complete: every text has a finished English
// translation without Japanese, and the compiled translation in the resources
// gives exactly that text.
TEST(LanguageChoice, EveryTextOfTheTranslationSourceIsTranslated)
{
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/i18n/velmora_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const TWindowTranslation english({"en-GB"});
    ASSERT_TRUE(english.Installed());
    QXmlStreamReader xml(&file);
    // Context and source are remembered across elements: a context's name comes once, ahead of its
    // messages, and a source comes before its translation. When a translation is reached, both
    // hold the values it belongs to.
    QString context;
    QString source;
    int messages = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            source = ReadText(xml);
        } else if (xml.name() == u"translation") {
            // A missing type attribute reads as empty, so finished entries, which carry none,
            // compare unequal.
            const bool unfinished = xml.attributes().value(QStringLiteral("type")) == u"unfinished";
            const QString translation = ReadText(xml);
            SCOPED_TRACE(source.toStdString());
            ++messages;
            EXPECT_FALSE(unfinished);
            EXPECT_FALSE(translation.isEmpty());
            EXPECT_FALSE(HasJapanese(translation));
            // The lookup goes through the installed translator with the entry's own context,
            // because the same source may be translated differently elsewhere. A compiled
            // translation older than its source file fails here.
            EXPECT_EQ(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()),
                      translation);
        }
    }
    // A malformed file also ends the loop, since atEnd turns true on an error. Without this check,
    // the entries after the error would be skipped unnoticed.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // With no messages found, the checks in the loop would not have run at all.
    EXPECT_GT(messages, 0);
}

// The four forms built in English, as the program builds them for a user
// whose language is not Japanese.
class EnglishWindowTest : public WindowsFixture {
protected:
    // Locale and translator have to be in place before the base SetUp, because the forms look up
    // their texts while they are built.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Translation = std::make_unique<TWindowTranslation>(QStringList{"en-US"});
        ASSERT_TRUE(Translation->Installed());
        WindowsFixture::SetUp();
    }

    // The forms go first, then the translator they were built with. The default locale belongs to
    // the whole process, so it is set to Japanese again for the tests that follow.
    void TearDown() override
    {
        WindowsFixture::TearDown();
        Translation.reset();
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    }

    // Every text a widget and its children show or name, with where it stands.
    static void CollectTexts(QWidget* root, QStringList& out)
    {
        // findChildren descends through all levels but leaves out the root itself, hence the
        // prepend.
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : widgets) {
            const QString where = w->objectName() + QStringLiteral(": ");
            for (const QString& text : {w->windowTitle(), w->toolTip(), w->statusTip(), w->whatsThis(),
                                        w->accessibleName(), w->accessibleDescription()})
                out.append(where + text);
            if (auto* label = qobject_cast<QLabel*>(w)) out.append(where + label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(w)) out.append(where + button->text());
            if (auto* box = qobject_cast<QGroupBox*>(w)) out.append(where + box->title());
            // Tab titles belong to the tab widget and not to its pages, so they have to be read by
            // index.
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < tabs->count(); ++i) out.append(where + tabs->tabText(i));
            for (QAction* action : w->actions())
                out.append(where + action->text() + QStringLiteral(" ") + action->toolTip() + action->statusTip());
        }
    }

    std::unique_ptr<TWindowTranslation> Translation;
};

TEST_F(EnglishWindowTest, NoActionMenuOrControlIsLeftInJapanese)
{
    // Extended mode too: it shows the hidden commands and controls.
    WriteSettings(ExtendedSettings());
    ShowForm();
    // Proves that extended mode took effect. Otherwise the hidden commands would stay hidden and
    // the sweep would pass while covering less.
    ASSERT_TRUE(Action("ActionRotateL")->isVisible());
    QStringList texts;
    for (TAction* action : ActionList(*Form)) texts.append(action->objectName() + ": " + action->text());
    for (QAction* menu : Form->menuBar()->actions()) texts.append("menu: " + menu->text());
    for (QWidget* form : std::initializer_list<QWidget*>{Form, Cancel, Level, About}) CollectTexts(form, texts);
    // No level dialog has been opened here, so its title is taken from the state instead of from
    // the form.
    texts.append("level title: " + State().ViewDialogTitle());
    for (const QString& text : texts) EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
    EXPECT_EQ(Action("ActionViewBW")->text(), "Blac&k and White");
    EXPECT_EQ(Action("ActionViewColorish")->text(), "Tint with a &Colour…");
    EXPECT_EQ(Cancel->CancelButton->text(), "&Cancel");
    // Guards against a sweep that found little to check. Entries count even when their text is
    // empty, since the object's name is put in front.
    EXPECT_GT(texts.size(), 100);
}

TEST_F(EnglishWindowTest, DialogsTheCommandsOpenAreInEnglish)
{
    ShowForm();
    QStringList filters;
    QString colourTitle;
    std::vector<LevelQuestion> asked;
    {
        // The three answers are used in the order in which the commands below open their dialogs:
        // file, colour, level. Each one turns its dialog down, so no picture is loaded and no view
        // setting is confirmed.
        ModalAnswers answers({[&](QWidget* modal) {
                                  auto* dialog = qobject_cast<QFileDialog*>(modal);
                                  ASSERT_NE(dialog, nullptr) << "expected the open dialog";
                                  filters = dialog->nameFilters();
                                  dialog->reject();
                              },
                              [&](QWidget* modal) {
                                  auto* dialog = qobject_cast<QColorDialog*>(modal);
                                  ASSERT_NE(dialog, nullptr) << "expected the colour dialog";
                                  colourTitle = dialog->windowTitle();
                                  dialog->reject();
                              },
                              LevelAnswer(-1, &asked)});
        Action("ActionFileOpen")->trigger();
        WaitForWork();
        Action("ActionViewColorish")->trigger();
        Action("ActionViewSepia")->trigger();
    }
    ASSERT_FALSE(filters.isEmpty());
    // Everything before the bracket is compared, including the space, so the list of name patterns
    // can change without touching this test.
    EXPECT_EQ(filters.first().left(filters.first().indexOf(u'(')), "All supported pictures ");
    for (const QString& filter : filters) EXPECT_FALSE(HasJapanese(filter)) << filter.toStdString();
    EXPECT_EQ(colourTitle, "Select Colour");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "View");
    EXPECT_EQ(asked[0].Prompt, "&Sepia");
}

// Every message the window shows through its message hook, and the status bar
// texts, provoked one by one.
TEST_F(EnglishWindowTest, MessagesAndStatusTextsAreInEnglish)
{
    // The order matters. The first steps need a window without picture or result, and only then is
    // a source set for the size message and the make.
    ShowForm();
    Action("ActionBokePreview")->trigger();  // no picture
    Action("ActionFileSave")->trigger();     // no result
    DropFiles(*Form, {"/tmp/a.jpg", "/tmp/b.jpg"});
    DropFiles(*Form, {"/tmp/a.gif"});
    QGuiApplication::clipboard()->clear();
    Action("ActionEditPaste")->trigger();
    WaitForWork();
    RunGuarded([&] { Form->LoadPicture(QString::fromStdString(Dir.File("missing.jpg"))); });
    WaitForWork();
    // The source is set directly, with no file involved. Its 40 by 30 pixels explain the size
    // message and the make's output: 600 wide gives 600 * 30 / 40 = 450 high.
    State().Source() = GradientPicture(40, 30);
    SrcPanel()->OnDblClick(SrcPanel());
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Max());
    Action("ActionBoke600xN")->trigger();
    WaitForWork();
    // Read right after the make, because the progress report further down replaces the status
    // text.
    const QString timing = StatusBar()->Text();
    Form->SaveResultTo(QString::fromStdString(Dir.File("out.gif")));
    // No make is running; the progress text is provoked directly. 120 of 480 lines is 25.00%.
    State().ShowProgress(120, 480);
    const QStringList messages = Sink->Messages;
    // The lower bound shows that the steps really reported something; the loop below would pass on
    // an empty list.
    EXPECT_GE(messages.size(), 7);
    for (const QString& message : messages) EXPECT_FALSE(HasJapanese(message)) << message.toStdString();
    EXPECT_TRUE(messages.contains("There is no picture to work on. Open or paste one first."));
    EXPECT_TRUE(messages.contains("Width = 40\r\nHeight = 30"));
    EXPECT_TRUE(
        messages.contains("Cannot save out.gif: Velmora writes names ending in "
                          ".jpg, .jpeg, .png, .tif, .tiff, .webp, .avif, .bmp."));
    EXPECT_TRUE(timing.endsWith(" s (600 × 450)")) << timing.toStdString();
    EXPECT_EQ(StatusBar()->Text(), "25.00% 120/480 lines");
}

}  // namespace
