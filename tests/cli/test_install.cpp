// The install section of the README, followed literally: `cmake --install`
// into a folder of one's own, the installed files checked by their own
// validators, then the uninstall through install_manifest.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "CliRun.h"
#include "TestSupport.h"
#include "base/ScopeExit.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

// Returns the whole file byte for byte, or an empty string when it cannot be opened, so callers
// treat a missing file and an empty one alike.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A value of the build's CMakeCache.txt ("" when absent).
std::string CacheValue(const std::string& cache, const std::string& key)
{
    // The leading newline ties the key to the start of a line and the colon ends it: VELMORA_GUI
    // finds "VELMORA_GUI:BOOL=ON" but not a longer name that merely contains it.
    const size_t at = cache.find("\n" + key + ":");
    if (at == std::string::npos) return "";
    const size_t start = cache.find('=', at) + 1;
    // On a last line without a newline the length becomes huge, and substr cuts it at the end of
    // the text.
    return cache.substr(start, cache.find('\n', start) - start);
}

// ExitCode is -1 when the shell did not end by exiting, for instance when a signal killed it.
struct TShellRun {
    int ExitCode;
    std::string Output;  // standard output and error together
};

// Every run overwrites the same shell.txt in scratch, so the output is read back into the result
// before another command can replace it.
TShellRun RunShell(const test::TempDir& scratch, const std::string& command)
{
    const std::string log = scratch.File("shell.txt");
    // Quoting the command as one word for an inner sh makes the outer redirections cover all of
    // it, pipes and ';' lists included. With /dev/null as input, a program that reads its input
    // gets end of file instead of waiting.
    const std::string shell = "sh -c " + ShellQuote(command) + " >" + ShellQuote(log) + " 2>&1 </dev/null";
    const int status = std::system(shell.c_str());
    return TShellRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
}

// "command -v" is built into the shell, so the lookup does not run the tool itself.
bool HaveCommand(const test::TempDir& scratch, const std::string& name)
{
    return RunShell(scratch, "command -v " + name).ExitCode == 0;
}

TEST(Install, PrefixInstallPassesTheValidatorsAndUninstalls)
{
    const fs::path build = fs::path(VELMORA_CLI_PATH).parent_path();
    const std::string cache = ReadText(build / "CMakeCache.txt");
    ASSERT_FALSE(cache.empty()) << "no CMakeCache.txt in " << build;
    const bool gui = CacheValue(cache, "VELMORA_GUI") == "ON";
    if (gui && !fs::exists(build / "velmora")) GTEST_SKIP() << "the velmora target is not built";
    std::string cmake = CacheValue(cache, "CMAKE_COMMAND");
    if (cmake.empty()) cmake = "cmake";

    // The test's install must not take the place of the user's own manifest.
    const fs::path manifest = build / "install_manifest.txt";
    const bool hadManifest = fs::exists(manifest);
    const std::string userManifest = hadManifest ? ReadText(manifest) : "";
    const TScopeExit restoreManifest([&] {
        if (hadManifest)
            test::WriteBytes(manifest.string(), std::vector<uint8_t>(userManifest.begin(), userManifest.end()));
        else
            fs::remove(manifest);
    });

    test::TempDir scratch, prefix;
    const TShellRun install = RunShell(scratch, ShellQuote(cmake) + " --install " + ShellQuote(build.string()) +
                                                    " --prefix " + ShellQuote(prefix.Path().string()));
    ASSERT_EQ(install.ExitCode, 0) << install.Output;

    const fs::path root = prefix.Path();
    std::vector<fs::path> expected = {"bin/velmora-cli",
                                      "share/man/man1/velmora-cli.1.gz",
                                      "share/doc/velmora/copyright",
                                      "share/doc/velmora/changelog.gz",
                                      "share/bash-completion/completions/velmora-cli",
                                      "share/zsh/vendor-completions/_velmora-cli",
                                      "share/fish/vendor_completions.d/velmora-cli.fish"};
    if (gui)
        for (const char* path :
             {"bin/velmora", "share/man/man1/velmora.1.gz", "share/applications/org.example.velmora.desktop",
              "share/metainfo/org.example.velmora.metainfo.xml", "share/icons/hicolor/48x48/apps/velmora.png",
              "share/icons/hicolor/scalable/apps/velmora.svg"})
            expected.emplace_back(path);
    for (const fs::path& path : expected) EXPECT_TRUE(fs::is_regular_file(root / path)) << path;

    const TShellRun version = RunShell(scratch, ShellQuote((root / "bin/velmora-cli").string()) + " --version");
    EXPECT_EQ(version.ExitCode, 0) << version.Output;
    // One version everywhere: the project's, in the tool, its page and the metainfo.
    EXPECT_EQ(version.Output.rfind(std::string("velmora-cli ") + VELMORA_VERSION + "\n", 0), 0u) << version.Output;
    const TShellRun pageHeader = RunShell(
        scratch, "gzip -dc " + ShellQuote((root / "share/man/man1/velmora-cli.1.gz").string()) + " | grep '^.TH'");
    EXPECT_NE(pageHeader.Output.find(std::string("\"Velmora ") + VELMORA_VERSION + "\""), std::string::npos)
        << pageHeader.Output;

    // The window program answers on the terminal without opening a window:
    // its help names every format it opens, an unknown option is a usage
    // error, and without a display it says that it needs one.
    if (gui) {
        const std::string window = ShellQuote((root / "bin/velmora").string());
        struct TTerminalCase {
            std::string Command;
            int ExitCode;
            std::string Says;
        };
        const TTerminalCase cases[] = {
            {window + " --help", 0, "JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF or\nBMP picture"},
            {window + " --version", 0, std::string("Velmora ") + VELMORA_VERSION + "\n"},
            {window + " --bogus", 2, "velmora: unknown option --bogus"},
            {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + window + " photo.jpg", 1,
             "velmora: the window needs a display"},
        };
        for (const TTerminalCase& c : cases) {
            const TShellRun run = RunShell(scratch, c.Command);
            EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Command << "\n" << run.Output;
            EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Command << "\n" << run.Output;
        }
    }

    // The pages render without a warning and start as a manual page does.
    for (const char* page : {"velmora-cli", "velmora"}) {
        const fs::path file = root / "share/man/man1" / (std::string(page) + ".1.gz");
        if (!fs::exists(file)) continue;
        const TShellRun man = RunShell(
            scratch, "MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l " + ShellQuote(file.string()) +
                         " 2>&1 >/dev/null; MANWIDTH=80 man -l " + ShellQuote(file.string()) + " | head -5");
        ASSERT_EQ(man.ExitCode, 0) << man.Output;
        EXPECT_EQ(man.Output.find("warning"), std::string::npos) << man.Output;
        EXPECT_NE(man.Output.find("NAME"), std::string::npos) << man.Output;
        EXPECT_NE(man.Output.find(std::string(page) + " -"), std::string::npos) << man.Output;
    }

    if (gui) {
        const fs::path desktop = root / "share/applications/org.example.velmora.desktop";
        const fs::path metainfo = root / "share/metainfo/org.example.velmora.metainfo.xml";
        ASSERT_TRUE(HaveCommand(scratch, "desktop-file-validate")) << "install desktop-file-utils (scripts/deps.sh)";
        const TShellRun entry = RunShell(scratch, "desktop-file-validate " + ShellQuote(desktop.string()));
        EXPECT_EQ(entry.ExitCode, 0) << entry.Output;
        EXPECT_EQ(entry.Output, "");
        ASSERT_TRUE(HaveCommand(scratch, "appstreamcli")) << "install appstream (scripts/deps.sh)";
        const TShellRun appstream = RunShell(
            scratch, "appstreamcli validate --no-net --pedantic " + ShellQuote(metainfo.string()));
        EXPECT_EQ(appstream.ExitCode, 0) << appstream.Output;
        EXPECT_NE(ReadText(metainfo).find(std::string("<release version=\"") + VELMORA_VERSION + "\""),
                  std::string::npos);
        // The metainfo launches the desktop entry installed beside it.
        EXPECT_NE(ReadText(metainfo).find("<launchable type=\"desktop-id\">" + desktop.filename().string()),
                  std::string::npos);
    }

    // Uninstall as the README says; only folders stay behind.
    const TShellRun uninstall = RunShell(scratch, "cd " + ShellQuote(build.parent_path().string()) +
                                                      " && xargs rm -f < " + ShellQuote(manifest.string()));
    ASSERT_EQ(uninstall.ExitCode, 0) << uninstall.Output;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " is left after the uninstall";
}

// Every option of velmora-cli, as a user reads them in --help; the list is
// written out here so that the page and the completions are checked against
// something other than the table they are made from.
const char* const kCliOptions[] = {
    "--output-dir", "--suffix",    "--name",   "--format",    "--quiet",  "--json",         "--overwrite",
    "--no-clobber", "--keep-time", "--size",   "--max-size",  "--aspect", "--crop-shift",   "--spot",
    "--length",     "--density",   "--radius", "--chromatic", "--twist",  "--linear-light", "--threads",
    "--quality",    "--lossless",  "--look",   "--colour",    "--color",  "--protect",      "--protect-alpha"};

// The entries of --help's options, as their first lines give them:
// "--colour, --color RRGGBB", "--size N|full", "--".
std::vector<std::string> HelpEntries(const std::string& help)
{
    std::vector<std::string> entries;
    for (size_t at = 0; (at = help.find("\n  --", at)) != std::string::npos; ++at) {
        const size_t start = at + 3;
        entries.push_back(help.substr(start, std::min(help.find("  ", start), help.find('\n', start)) - start));
    }
    return entries;
}

// The option names of those entries: "--colour", "--color", "--size".
std::vector<std::string> OptionNames(const std::vector<std::string>& entries)
{
    std::vector<std::string> names;
    for (const std::string& entry : entries)
        for (size_t start = 0; start < entry.size();) {
            const size_t end = std::min(entry.find(", ", start), entry.size());
            const std::string part = entry.substr(start, end - start);
            names.push_back(part.substr(0, part.find(' ')));
            start = end + 2;
        }
    return names;
}

// The manual page's OPTIONS entries (the line after each .TP) as plain text:
// "\fB\-\-size\fR \fIN|full\fR" and ".BR \-\-help \", \" \-h" read
// "--size N|full" and "--help, -h".
std::vector<std::string> ManPageEntries(const std::string& page)
{
    std::vector<std::string> entries;
    const size_t start = page.find("\n.SH OPTIONS\n"), end = page.find("\n.SH ", start + 1);
    std::istringstream lines(page.substr(start, end - start));
    std::string line;
    bool head = false;
    while (std::getline(lines, line)) {
        if (line == ".TP") {
            head = true;
            continue;
        }
        if (!head) continue;
        head = false;
        // .B's words are joined by spaces, .BR's (alternating fonts) by nothing.
        const bool request = line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0;
        const char* joint = line.rfind(".BR ", 0) == 0 ? "" : " ";
        if (request) line = line.substr(line.find(' ') + 1);
        std::string text;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line.compare(i, 3, "\\fB") == 0 || line.compare(i, 3, "\\fI") == 0 || line.compare(i, 3, "\\fR") == 0)
                i += 2;
            else if (line.compare(i, 2, "\\-") == 0)
                text += '-', ++i;
            else if (request && line[i] == '"')
                quoted = !quoted;
            else if (request && line[i] == ' ' && !quoted)
                text += joint;
            else
                text += line[i];
        }
        entries.push_back(text);
    }
    return entries;
}

// The manual page's options are --help's, entry by entry with their values
// and in --help's order, and then the page's own --help and --version.
TEST(Install, ManPageOptionsAreThoseOfHelp)
{
    const fs::path data = fs::path(VELMORA_CLI_PATH).parent_path() / "data";
    const std::string page = ReadText(data / "man/velmora-cli.1");
    ASSERT_FALSE(page.empty()) << "no " << data / "man/velmora-cli.1"
                               << " (the velmora_data target builds it)";
    test::TempDir scratch;
    const TShellRun help = RunShell(scratch, ShellQuote(VELMORA_CLI_PATH) + " --help");
    ASSERT_EQ(help.ExitCode, 0);
    std::vector<std::string> expected = HelpEntries(help.Output);
    ASSERT_GT(expected.size(), 20u) << help.Output;
    expected.insert(expected.end(), {"--help, -h", "--version"});
    EXPECT_EQ(ManPageEntries(page), expected);
}

// The build's manual page and completions name every option; the scripts
// load in their shells, and bash, zsh and fish complete look codes, folders
// and file names.
TEST(Install, ManPageAndCompletionsNameEveryOption)
{
    const fs::path data = fs::path(VELMORA_CLI_PATH).parent_path() / "data";
    const fs::path completions = data / "completions";
    const std::string page = ReadText(data / "man/velmora-cli.1");
    ASSERT_FALSE(page.empty()) << "no " << data / "man/velmora-cli.1"
                               << " (the velmora_data target builds it)";
    const std::string bash = ReadText(completions / "velmora-cli.bash"),
                      zsh = ReadText(completions / "velmora-cli.zsh"),
                      fish = ReadText(completions / "velmora-cli.fish");
    test::TempDir scratch;
    const TShellRun help = RunShell(scratch, ShellQuote(VELMORA_CLI_PATH) + " --help");
    const std::vector<std::string> helpNames = OptionNames(HelpEntries(help.Output));
    for (const std::string option : kCliOptions) {
        SCOPED_TRACE(option);
        std::string roff;  // as the page spells it: \-\-no\-clobber
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find("\\fB" + roff + "\\fR"), std::string::npos);
        EXPECT_NE(bash.find(option + " "), std::string::npos);
        EXPECT_NE(zsh.find("'" + option), std::string::npos);
        EXPECT_NE(fish.find(" -l " + option.substr(2) + " "), std::string::npos);
        EXPECT_NE(std::find(helpNames.begin(), helpNames.end(), option), helpNames.end());
    }
    // And --help lists no option the list above lacks.
    for (const std::string& name : helpNames) {
        if (name == "--") continue;
        EXPECT_NE(std::find(std::begin(kCliOptions), std::end(kCliOptions), name), std::end(kCliOptions)) << name;
    }

    const std::string dir = ShellQuote(scratch.Path().string());
    ASSERT_EQ(RunShell(scratch, "cd " + dir + " && : > photo.jpg && : > pic.png && mkdir folder").ExitCode, 0);
    struct Shell {
        const char* Name;
        const char* Script;
    };
    for (const Shell& shell :
         {Shell{"bash", "velmora-cli.bash"}, Shell{"zsh", "velmora-cli.zsh"}, Shell{"fish", "velmora-cli.fish"}}) {
        if (!HaveCommand(scratch, shell.Name)) {
            std::printf("%s is not installed: its completion is not loaded\n", shell.Name);
            continue;
        }
        const TShellRun check = RunShell(
            scratch, std::string(shell.Name) + " -n " + ShellQuote((completions / shell.Script).string()));
        EXPECT_EQ(check.ExitCode, 0) << shell.Name << ": " << check.Output;
    }
    // What each shell offers after the words typed, one per line in order;
    // fish's folder ends in / and its value after = comes with the option.
    struct Offer {
        const char* Words;
        const char* Offered;
    };
    const Offer offers[] = {
        {"velmora-cli zoom --look 1100",
         "110000\n110001\n110002\n110003\n110004\n110005\n110006\n110007\n110008\n110009\n"},
        {"velmora-cli zoom --look 5000", "50000\n50001\n50002\n50003\n50004\n50005\n50006\n50007\n50008\n50009\n"},
        {"velmora-cli zoom --look=6000", "60000\n60001\n60002\n60003\n60004\n60005\n60006\n60007\n60008\n60009\n"},
        {"velmora-cli zoom p", "photo.jpg\npic.png\n"},
        {"velmora-cli zoom --quiet --look 1 p", "photo.jpg\npic.png\n"},
        {"velmora-cli zoom --output-dir f", "folder\n"},
        {"velmora-cli zoom --no-", "--no-clobber\n"},
        {"velmora-cli zoom --aspect 16", "16:9\n"},
        {"velmora-cli zoom --aspect=16", "16:9\n"},
        {"velmora-cli z", "zoom\n"},
    };
    const auto plain = [](const std::string& words, const std::string& offered) {
        const std::string last = words.substr(words.rfind(' ') + 1);
        const std::string option = last.rfind("--", 0) == 0 && last.find('=') != std::string::npos
                                       ? last.substr(0, last.find('=') + 1)
                                       : "";
        std::istringstream lines(offered);
        std::string text;
        for (std::string line; std::getline(lines, line);) {
            if (!option.empty() && line.rfind(option, 0) == 0) line = line.substr(option.size());
            if (line.size() > 1 && line.back() == '/') line.pop_back();
            text += line + "\n";
        }
        return text;
    };
    // bash by calling the function as bash's completion does, the words split
    // at = as bash splits them; fish by `complete -C`.
    const std::string bashScript = ShellQuote((completions / "velmora-cli.bash").string());
    const auto bashOffers = [&](std::string words) {
        for (size_t at = 0; (at = words.find('=', at)) != std::string::npos; at += 3) words.replace(at, 1, " = ");
        return RunShell(scratch, "cd " + dir + " && bash -c " +
                                     ShellQuote("source " + bashScript + "; COMP_WORDS=(" + words +
                                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velmora_cli; "
                                                "printf '%s\\n' \"${COMPREPLY[@]}\""))
            .Output;
    };
    const std::string fishScript = ShellQuote((completions / "velmora-cli.fish").string());
    const auto fishOffers = [&](const std::string& words) {
        return RunShell(scratch,
                        "cd " + dir + " && fish -c " +
                            ShellQuote("source " + fishScript + "; complete -C " + ShellQuote(words) + " | cut -f1"))
            .Output;
    };
    // zsh completes only inside its line editor: an interactive zsh on a
    // pseudo-terminal gets the words and a tab; compadd, wrapped, prints what
    // the completion adds; a sum printed afterwards marks the end.
    const std::string zshDriver =
        "zmodload zsh/zpty || exit 1\n"
        "zpty z zsh -f -i\n"
        "zpty -w z \"PS1=''; fpath=(${(q)1} \\$fpath); autoload -Uz compinit; compinit -u -D\"\n"
        "zpty -w z 'compadd() { local -a hits; builtin compadd -O hits \"$@\"; "
        "print -rl -- ${hits/#/offer:}; builtin compadd \"$@\" }'\n"
        "zpty -w z \"$2\"$'\\t'\n"
        "zpty -w z $'\\C-u''print $((6 * 7))done'\n"
        "zpty -r z output '*42done*' || exit 1\n"
        "print -r -- \"$output\" | tr -d '\\r' | grep -o 'offer:.*' | cut -c7- | sort -u\n"
        "zpty -d z\n";
    test::WriteBytes(scratch.File("offers.zsh"), std::vector<uint8_t>(zshDriver.begin(), zshDriver.end()));
    // compinit finds the script by its installed name, in a folder of its own.
    const std::string zfunctions = scratch.File("zfunctions");
    ASSERT_EQ(RunShell(scratch, "mkdir " + ShellQuote(zfunctions) + " && cp " +
                                    ShellQuote((completions / "velmora-cli.zsh").string()) + " " +
                                    ShellQuote(zfunctions + "/_velmora-cli"))
                  .ExitCode,
              0);
    const auto zshOffers = [&](const std::string& words) {
        return RunShell(scratch, "cd " + dir + " && timeout 60 zsh -f " + ShellQuote(scratch.File("offers.zsh")) + " " +
                                     ShellQuote(zfunctions) + " " + ShellQuote(words))
            .Output;
    };
    struct Completer {
        const char* Shell;
        bool Present;
        std::function<std::string(const std::string&)> Offers;
    };
    const Completer completers[] = {
        {"bash", HaveCommand(scratch, "bash"), bashOffers},
        {"fish", HaveCommand(scratch, "fish"), fishOffers},
        {"zsh", HaveCommand(scratch, "zsh") && RunShell(scratch, "zsh -fc 'zmodload zsh/zpty'").ExitCode == 0,
         zshOffers},
    };
    for (const Completer& completer : completers) {
        if (!completer.Present) {
            std::printf("%s (or zsh's zpty module) is missing: its completion is not tried\n", completer.Shell);
            continue;
        }
        for (const Offer& offer : offers)
            EXPECT_EQ(plain(offer.Words, completer.Offers(offer.Words)), offer.Offered)
                << completer.Shell << ": " << offer.Words;
    }
}

}  // namespace
