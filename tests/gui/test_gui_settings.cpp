// The settings file and the extended mode it switches on.
#include <sys/stat.h>

#include <filesystem>

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "GuiTestSupport.h"
#include "IniFile.h"
#include "base/ScopeExit.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Checks how settings text is parsed, which settings file is chosen, and what the form makes of
// it. Parser cases run on strings and small files; the choice of file is steered through HOME and
// XDG_CONFIG_HOME, which a guard puts back afterwards. The form tests write a settings file and
// then either ask the mode directly or show the form and compare sliders and commands. Order
// matters there: the mode is read again on each call, but ranges and visibility are settled when
// the form is shown.
struct IniCase {
    const char* Text;
    const char* Section;
    const char* Key;
    const char* Expected;
};

TEST(IniFileTest, ReadsValuesAsTheSettingsFileHoldsThem)
{
    const IniCase cases[] = {
        {"[AboutBox]\nVersion=2026/12/15\n", "AboutBox", "Version", "2026/12/15"},
        // Section and key names match ignoring case; values keep theirs.
        {"[aboutbox]\r\nVERSION = Mixed Case \r\n", "AboutBox", "Version", "Mixed Case"},
        // Commas and backslashes are plain characters.
        {"[A]\nK=a,b\\c\n", "A", "K", "a,b\\c"},
        // One pair of enclosing quotes is removed.
        {"[A]\nK=\"quoted value\"\n", "A", "K", "quoted value"},
        // A key of another section, a comment and a line without '=' do not count.
        {"[B]\nK=other\n[A]\n;K=comment\nK\n", "A", "K", "<default>"},
        {"K=before any section\n", "A", "K", "<default>"},
        // The first occurrence wins.
        {"[A]\nK=first\nK=second\n", "A", "K", "first"},
    };
    for (const IniCase& c : cases) {
        // The fallback text occurs in none of the inputs, so getting it back means that the key
        // was not found, not that its value was empty.
        const QString value = TIniReader::ReadStringFromText(QString::fromUtf8(c.Text), QString::fromUtf8(c.Section),
                                                             QString::fromUtf8(c.Key), QStringLiteral("<default>"));
        EXPECT_EQ(value, QString::fromUtf8(c.Expected)) << c.Text;
    }
}

TEST(IniFileTest, MissingOversizedOrSpecialFileReadsAsDefault)
{
    TempDir dir;
    EXPECT_EQ(TIniReader(QString::fromStdString(dir.File("none.ini"))).ReadString("A", "K", "d"), "d");
    // 2 MiB of blanks with a valid entry at the very start. Reading just the first part would find
    // v, so the default shows that the file is turned down as a whole for its size.
    std::vector<uint8_t> big(2 << 20, ' ');
    const std::string head = "[A]\nK=v\n";
    std::copy(head.begin(), head.end(), big.begin());
    WriteBytes(dir.File("big.ini"), big);
    EXPECT_EQ(TIniReader(QString::fromStdString(dir.File("big.ini"))).ReadString("A", "K", "d"), "d");
    // Three bytes of UTF-8 byte order mark stand before the bracket. They have to be skipped, or
    // the first line would not count as a section and K would be lost.
    const std::string bom = "\xEF\xBB\xBF[A]\nK=v\n";
    WriteBytes(dir.File("bom.ini"), std::vector<uint8_t>(bom.begin(), bom.end()));
    EXPECT_EQ(TIniReader(QString::fromStdString(dir.File("bom.ini"))).ReadString("A", "K", "d"), "v");
    // A FIFO with no writer would block a plain open for ever; a folder cannot be read.
    ASSERT_EQ(mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(TIniReader(QString::fromStdString(dir.File("fifo.ini"))).ReadString("A", "K", "d"), "d");
    std::filesystem::create_directory(dir.Path() / "folder.ini");
    EXPECT_EQ(TIniReader(QString::fromStdString(dir.File("folder.ini"))).ReadString("A", "K", "d"), "d");
}

// Just a dot in the last path component starts an extension, so the one in v.1 stays and .ini is
// appended. Slash and backslash both end a component, whatever the platform.
TEST(IniFileTest, SettingsFileIsTheExecutablePathWithExtensionIni)
{
    EXPECT_EQ(ReplaceFileExtension("/opt/velmora/bin/velmora", ".ini"), "/opt/velmora/bin/velmora.ini");
    EXPECT_EQ(ReplaceFileExtension("/opt/velmora/bin/velmora.exe", ".ini"), "/opt/velmora/bin/velmora.ini");
    EXPECT_EQ(ReplaceFileExtension("/opt/v.1/bin/velmora", ".ini"), "/opt/v.1/bin/velmora.ini");
    EXPECT_EQ(ReplaceFileExtension("C:\\v.1\\velmora", ".ini"), "C:\\v.1\\velmora.ini");
}

// Sets an environment variable (unsets it for nullptr) until the returned guard ends.
auto SetEnvironment(const char* name, const char* value)
{
    // qgetenv() gives an empty array for an unset variable as well as for an empty one. This flag
    // keeps the two apart, so the guard can unset what was not there before.
    const bool had = qEnvironmentVariableIsSet(name);
    const QByteArray old = qgetenv(name);
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
    // The result must be kept in a named variable; a discarded guard would restore the old value
    // at once. The lambda copies the name's pointer, not its text, so the name has to outlive the
    // guard, as a string literal does.
    return TScopeExit([=] {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    });
}

TEST(IniFileTest, UserSettingsFileFollowsXdgConfigHome)
{
    // HOME is fixed so that the fallback paths do not depend on the account that runs the test.
    const auto home = SetEnvironment("HOME", "/home/someone");
    const struct {
        const char* XdgConfigHome;
        const char* Expected;
    } cases[] = {
        {"/srv/config", "/srv/config/velmora/velmora.ini"},
        {nullptr, "/home/someone/.config/velmora/velmora.ini"},
        {"", "/home/someone/.config/velmora/velmora.ini"},
        // A relative path is not a valid base directory and is ignored.
        {"config", "/home/someone/.config/velmora/velmora.ini"},
    };
    for (const auto& c : cases) {
        // The guard lives for one round, so each case starts from the original environment. An
        // empty value counts like an unset one and falls back to .config under HOME.
        const auto xdg = SetEnvironment("XDG_CONFIG_HOME", c.XdgConfigHome);
        EXPECT_EQ(UserSettingsFile(), QString::fromUtf8(c.Expected)) << (c.XdgConfigHome ? c.XdgConfigHome : "unset");
    }
}

// The file beside the program wins when present; the user's file is read only
// when it is a regular file.
TEST(IniFileTest, SettingsFileBesideTheProgramWinsOverTheUsersFile)
{
    TempDir dir;
    // The temporary path may end with this statement, because qputenv() copies the value. The
    // guard is declared after dir, so the variable is restored before dir ends.
    const auto xdg = SetEnvironment("XDG_CONFIG_HOME", dir.File("config").c_str());
    const QString beside = QString::fromStdString(dir.File("velmora.ini"));
    const QString user = QString::fromStdString(dir.File("config/velmora/velmora.ini"));
    // The folder, FIFO and file below are placed at this path by hand, so it has to be the one
    // that the choice looks at.
    ASSERT_EQ(UserSettingsFile(), user);

    // With no file at all the answer is still the path beside the program, so callers get a name
    // in either case.
    EXPECT_EQ(ChooseSettingsFile(beside), beside) << "neither file";
    // This also makes the parent folders. They stay when the last component is removed, and the
    // FIFO and the file need them.
    std::filesystem::create_directories(dir.Path() / "config/velmora/velmora.ini");
    EXPECT_EQ(ChooseSettingsFile(beside), beside) << "a folder by the user's name";
    std::filesystem::remove(dir.Path() / "config/velmora/velmora.ini");
    ASSERT_EQ(mkfifo(user.toStdString().c_str(), 0600), 0);
    EXPECT_EQ(ChooseSettingsFile(beside), beside) << "a FIFO by the user's name";
    // The FIFO has to go before the file is written: a plain open for writing would wait for a
    // reader.
    std::filesystem::remove(user.toStdString());

    WriteBytes(user.toStdString(), {'[', 'A', ']', '\n'});
    EXPECT_EQ(ChooseSettingsFile(beside), user) << "only the user's file";
    WriteBytes(beside.toStdString(), {'[', 'B', ']', '\n'});
    EXPECT_EQ(ChooseSettingsFile(beside), beside) << "both";
}

using SettingsTest = WindowsFixture;

TEST_F(SettingsTest, DefaultSettingsFileSitsBesideTheExecutable)
{
    // An empty configuration folder keeps a settings file of the account that runs the test out of
    // the choice.
    TempDir emptyConfig;
    const auto xdg = SetEnvironment("XDG_CONFIG_HOME", emptyConfig.Path().c_str());
    // A second window, built after the variable is set; the fixture's own form was set up before
    // that. It is destroyed before the guard restores the environment.
    TMainWindow fresh;
    EXPECT_EQ(fresh.SettingsFileName(), ReplaceFileExtension(QCoreApplication::applicationFilePath(), ".ini"));
}

// No file beside the test program: the window reads the user's file, and its
// extended mode comes from there.
TEST_F(SettingsTest, WithoutAFileBesideTheProgramTheUsersFileIsRead)
{
    // A file beside the test program would win over the user's file, and the rest of the test
    // would say nothing.
    ASSERT_FALSE(QFileInfo::exists(ReplaceFileExtension(QCoreApplication::applicationFilePath(), ".ini")));
    TempDir config;
    const auto xdg = SetEnvironment("XDG_CONFIG_HOME", config.Path().c_str());
    std::filesystem::create_directories(config.Path() / "velmora");
    const std::string text = ExtendedSettings();
    WriteBytes(config.File("velmora/velmora.ini"), std::vector<uint8_t>(text.begin(), text.end()));
    TMainWindow fresh;
    EXPECT_EQ(fresh.SettingsFileName(), QString::fromStdString(config.File("velmora/velmora.ini")));
    EXPECT_TRUE(fresh.IsExtendedMode());
}

TEST_F(SettingsTest, ExtendedModeNeedsBothValuesExactly)
{
    const std::string version = std::string("Version=") + kReleaseDate + "\n";
    const std::string mailto = std::string("Mailto=") + kContactAddress + "\n";
    std::string upperMailto = std::string("Mailto=") + kContactAddress + "\n";
    // toupper() is undefined for negative values other than EOF, hence the cast to unsigned char.
    // The loop also changes the key, so the next line puts back its seven characters and leaves
    // the value as the sole difference.
    for (char& c : upperMailto) c = char(std::toupper(static_cast<unsigned char>(c)));
    upperMailto.replace(0, 7, "Mailto=");

    struct Case {
        const char* What;
        std::string Text;
        bool Extended;
    };
    const Case cases[] = {
        {"both match", "[AboutBox]\n" + version + mailto, true},
        {"values padded with blanks",
         "[AboutBox]\nVersion =  " + std::string(kReleaseDate) + "  \nMailto=\t" + kContactAddress + "\n", true},
        {"version only", "[AboutBox]\n" + version, false},
        {"mailto differs in case only", "[AboutBox]\n" + version + upperMailto, false},
        {"whole label caption as value", "[AboutBox]\nVersion=" + std::string(kVersionCaption) + "\n" + mailto, false},
        {"wrong section", "[About]\n" + version + mailto, false},
        {"empty file", "", false},
    };
    // One form serves all cases. The answer follows the file as it is at the time of the call, so
    // nothing from an earlier case may be remembered.
    for (const Case& c : cases) {
        WriteSettings(c.Text);
        EXPECT_EQ(Form->IsExtendedMode(), c.Extended) << c.What;
    }
    std::filesystem::remove(SettingsPath);
    EXPECT_FALSE(Form->IsExtendedMode()) << "missing file";
}

// Groups what the mode decides about a slider, so that one comparison covers all five values. The
// order must match the initialisers in StateOf() and in the tests.
struct SliderState {
    int Min, Max, Position, TickInterval, PageStep;
    friend bool operator==(const SliderState&, const SliderState&) = default;
};

SliderState StateOf(const TSlider* bar)
{
    return {bar->Min(), bar->Max(), bar->Position(), bar->tickInterval(), bar->pageStep()};
}

// Goes by the action's own visible flag, so it does not matter whether its menu is open.
QStringList VisibleActionNames(const TMainWindow& form)
{
    QStringList names;
    for (const TAction* action : ActionList(form))
        if (action->isVisible()) names.append(action->objectName());
    return names;
}

// The names must not repeat: the list's size is subtracted from the number of actions to get the
// expected visible count.
const QStringList kHiddenInNormalMode = {"ActionBoke1800xN",   "ActionViewMattari",     "ActionViewMiyabi",
                                         "ActionBoke2000xN",   "ActionBoke2400xN",      "ActionRotateL",
                                         "ActionRotateR",      "ActionViewDeepRed",     "ActionViewDeepGreen",
                                         "ActionViewDeepBlue", "ActionViewDeep3Colors", "ActionViewDeepYellow"};

TEST_F(SettingsTest, NormalModeKeepsTheFormsRangesAndHiddenCommands)
{
    // The version is right and the address is not, so this also shows that half a match leaves the
    // form in normal mode.
    WriteSettings("[AboutBox]\nVersion=" + std::string(kReleaseDate) + "\nMailto=someone@else\n");
    ShowForm();
    for (TSlider* bar : {Slider("TrackBar_Length"), Slider("TrackBar_Density"), Slider("TrackBar_SpotRadius"),
                         Slider("TrackBar_Chromatic"), Slider("TrackBar_JpegQuality")})
        EXPECT_EQ(StateOf(bar), (SliderState{0, 2, 1, 1, 1})) << bar->objectName().toStdString();
    EXPECT_EQ(StateOf(Slider("TrackBar_Twist")), (SliderState{-2, 2, 0, 1, 1}));

    // The count and the names work together: if none of the listed commands is visible and the
    // number fits, the remaining ones are all shown.
    const QStringList visible = VisibleActionNames(*Form);
    EXPECT_EQ(visible.size(), ActionList(*Form).size() - kHiddenInNormalMode.size());
    for (const QString& name : kHiddenInNormalMode) EXPECT_FALSE(visible.contains(name)) << name.toStdString();
    EXPECT_FALSE(Menu("AspectRatio1")->menuAction()->isVisible());
    EXPECT_FALSE(Child<QAction>(Form, "EditSeparator")->isVisible());
    // The split and the twist wait for extended mode.
    EXPECT_TRUE(Slider("TrackBar_Chromatic")->isHidden());
    EXPECT_TRUE(Label("Label_Chromatic1")->isHidden());
    EXPECT_FALSE(Slider("TrackBar_Twist")->isEnabled());
}

TEST_F(SettingsTest, ExtendedModeWidensSlidersAndShowsEverything)
{
    // Written before ShowForm(), which applies the ranges. The sliders then stand at their
    // middles: 5 in 0..10, and 0 in -7..7 and -5..5.
    WriteSettings(ExtendedSettings());
    ShowForm();
    for (TSlider* bar : {Slider("TrackBar_Length"), Slider("TrackBar_Density"), Slider("TrackBar_SpotRadius"),
                         Slider("TrackBar_JpegQuality")})
        EXPECT_EQ(StateOf(bar), (SliderState{0, 10, 5, 1, 1})) << bar->objectName().toStdString();
    EXPECT_EQ(StateOf(Slider("TrackBar_Twist")), (SliderState{-7, 7, 0, 2, 2}));
    EXPECT_EQ(StateOf(Slider("TrackBar_Chromatic")), (SliderState{-5, 5, 0, 1, 1}));
    EXPECT_FALSE(Slider("TrackBar_Chromatic")->isHidden());
    EXPECT_TRUE(Slider("TrackBar_Twist")->isEnabled());

    EXPECT_EQ(VisibleActionNames(*Form).size(), ActionList(*Form).size());
    EXPECT_TRUE(Menu("AspectRatio1")->menuAction()->isVisible());
    EXPECT_TRUE(Child<QAction>(Form, "EditSeparator")->isVisible());
}

TEST_F(SettingsTest, ExtendedModeIsDecidedOnceAtShowButAskedAnewByLaterCallers)
{
    // The form is shown before the file exists. The later call sees the new file, while the
    // slider's end at 2 and the hidden rotate command stay as they were settled at show.
    ShowForm();  // no settings file: normal mode
    WriteSettings(ExtendedSettings());
    EXPECT_TRUE(Form->IsExtendedMode());
    EXPECT_EQ(Slider("TrackBar_Length")->Max(), 2);
    EXPECT_FALSE(Action("ActionRotateR")->isVisible());
}

}  // namespace
