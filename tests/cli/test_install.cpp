// The install section of the README, followed literally: `cmake --install`
// into a folder of one's own, the installed files checked by their own
// validators, then the uninstall through install_manifest.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "TestSupport.h"
#include "base/ScopeExit.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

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
    const size_t at = cache.find("\n" + key + ":");
    if (at == std::string::npos) return "";
    const size_t start = cache.find('=', at) + 1;
    return cache.substr(start, cache.find('\n', start) - start);
}

struct TShellRun {
    int ExitCode;
    std::string Output;  // standard output and error together
};

TShellRun RunShell(const test::TempDir& scratch, const std::string& command)
{
    const std::string log = scratch.File("shell.txt");
    const std::string shell = "sh -c " + ShellQuote(command) + " >" + ShellQuote(log) + " 2>&1 </dev/null";
    const int status = std::system(shell.c_str());
    return TShellRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
}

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
    "--output-dir", "--suffix",    "--name",   "--format",    "--quiet",   "--json",         "--overwrite",
    "--no-clobber", "--keep-time", "--size",   "--max-size",  "--aspect",  "--crop-shift",   "--spot",
    "--length",     "--density",   "--radius", "--chromatic", "--twist",   "--threads",      "--quality",
    "--lossless",   "--look",      "--colour", "--color",     "--protect", "--protect-alpha"};

// The build's manual page and completions name every option; the scripts
// load in their shells, and bash and fish complete look codes, folders and
// file names.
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
    for (const std::string option : kCliOptions) {
        SCOPED_TRACE(option);
        std::string roff;  // as the page spells it: \-\-no\-clobber
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find("\\fB" + roff + "\\fR"), std::string::npos);
        EXPECT_NE(bash.find(option + " "), std::string::npos);
        EXPECT_NE(zsh.find("'" + option), std::string::npos);
        EXPECT_NE(fish.find(" -l " + option.substr(2) + " "), std::string::npos);
        if (option != "--color") {
            EXPECT_NE(help.Output.find("\n  " + option + " "), std::string::npos);
        }
    }
    // And --help lists no option the list above lacks.
    for (size_t at = 0; (at = help.Output.find("\n  --", at)) != std::string::npos; ++at) {
        const std::string name = help.Output.substr(at + 3, help.Output.find(' ', at + 3) - at - 3);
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
    // What a shell offers after the words typed: bash by calling the function
    // as bash's completion does, fish by `complete -C`.
    const std::string bashScript = ShellQuote((completions / "velmora-cli.bash").string());
    const auto bashOffers = [&](const std::string& words) {
        return RunShell(scratch, "cd " + dir + " && bash -c " +
                                     ShellQuote("source " + bashScript + "; COMP_WORDS=(" + words +
                                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velmora_cli; "
                                                "printf '%s\\n' \"${COMPREPLY[@]}\""))
            .Output;
    };
    if (HaveCommand(scratch, "bash")) {
        EXPECT_EQ(bashOffers("velmora-cli zoom --look 1100"),
                  "110000\n110001\n110002\n110003\n110004\n110005\n110006\n110007\n110008\n110009\n");
        EXPECT_EQ(bashOffers("velmora-cli zoom --look 5000"),
                  "50000\n50001\n50002\n50003\n50004\n50005\n50006\n50007\n50008\n50009\n");
        EXPECT_EQ(bashOffers("velmora-cli zoom p"), "photo.jpg\npic.png\n");
        EXPECT_EQ(bashOffers("velmora-cli zoom --output-dir f"), "folder\n");
        EXPECT_EQ(bashOffers("velmora-cli zoom --no-"), "--no-clobber\n");
        EXPECT_EQ(bashOffers("velmora-cli zoom --aspect 16"), "16:9\n");
    }
    if (HaveCommand(scratch, "fish")) {
        const std::string fishScript = ShellQuote((completions / "velmora-cli.fish").string());
        const auto fishOffers = [&](const std::string& line) {
            return RunShell(scratch,
                            "cd " + dir + " && fish -c " +
                                ShellQuote("source " + fishScript + "; complete -C " + ShellQuote(line) + " | cut -f1"))
                .Output;
        };
        EXPECT_EQ(fishOffers("velmora-cli zoom --look 2000"),
                  "20000\n20001\n20002\n20003\n20004\n20005\n20006\n20007\n20008\n20009\n");
        EXPECT_EQ(fishOffers("velmora-cli zoom p"), "photo.jpg\npic.png\n");
    }
}

}  // namespace
