// The install section of the README, followed literally: `cmake --install`
// into a folder of one's own, the installed files checked by their own
// validators, then the uninstall through install_manifest.txt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "ScopeExit.h"
#include "TestSupport.h"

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
    // Only the exact value ON turns on the window program's checks.
    const bool gui = CacheValue(cache, "VELMORA_GUI") == "ON";
    if (gui && !fs::exists(build / "velmora")) GTEST_SKIP() << "the velmora target is not built";
    // Prefers the cmake that configured this build over whichever one comes first on the PATH.
    std::string cmake = CacheValue(cache, "CMAKE_COMMAND");
    if (cmake.empty()) cmake = "cmake";

    // The test's install must not take the place of the user's own manifest.
    const fs::path manifest = build / "install_manifest.txt";
    const bool hadManifest = fs::exists(manifest);
    const std::string userManifest = hadManifest ? ReadText(manifest) : "";
    // The guard captures by reference, so the three values above must be declared before it. It
    // also covers the early returns of the ASSERT lines, and it acts only after the uninstall has
    // read the manifest this install wrote.
    const TScopeExit restoreManifest([&] {
        if (hadManifest)
            test::WriteBytes(manifest.string(), std::vector<uint8_t>(userManifest.begin(), userManifest.end()));
        else
            fs::remove(manifest);
    });

    // Two folders, because the command log goes to scratch: inside the prefix it would count as a
    // file left after the uninstall.
    test::TempDir scratch, prefix;
    const TShellRun install = RunShell(scratch, ShellQuote(cmake) + " --install " + ShellQuote(build.string()) +
                                                    " --prefix " + ShellQuote(prefix.Path().string()));
    ASSERT_EQ(install.ExitCode, 0) << install.Output;

    const fs::path root = prefix.Path();
    std::vector<fs::path> expected = {"bin/velmora-cli", "share/man/man1/velmora-cli.1.gz",
                                      "share/doc/velmora/copyright", "share/doc/velmora/changelog.gz"};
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
    // The page is unpacked to the pipe, leaving the installed file as it is, and grep keeps just
    // the title line.
    const TShellRun pageHeader = RunShell(
        scratch, "gzip -dc " + ShellQuote((root / "share/man/man1/velmora-cli.1.gz").string()) + " | grep '^.TH'");
    // The closing quote is part of the search, so 1.2 would not pass for a page that says 1.2.3.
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
        // The last case unsets the display variables so that it also fails as wanted on a desktop,
        // and QT_QPA_PLATFORM so that a platform chosen by the caller, such as offscreen, cannot
        // let the window start.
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
        // Without the window program its page is not installed; a page that should be there was
        // already reported by the list of expected files.
        if (!fs::exists(file)) continue;
        // The first man run sends its errors to the log and drops the page, the order of the
        // redirections mattering; the second adds the first five lines of the page. One output
        // thus serves the search for warnings and the look at the heading.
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
        // A missing validator fails the test instead of skipping it, so the check cannot drop out
        // unnoticed.
        ASSERT_TRUE(HaveCommand(scratch, "desktop-file-validate")) << "install desktop-file-utils (scripts/deps.sh)";
        const TShellRun entry = RunShell(scratch, "desktop-file-validate " + ShellQuote(desktop.string()));
        EXPECT_EQ(entry.ExitCode, 0) << entry.Output;
        // The output must be empty too, which catches a remark printed along with a zero exit
        // status.
        EXPECT_EQ(entry.Output, "");
        ASSERT_TRUE(HaveCommand(scratch, "appstreamcli")) << "install appstream (scripts/deps.sh)";
        // With --no-net the result does not depend on a connection.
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
    // The manifest lists files, not folders, so the emptied tree remains to be walked; anything
    // else found in it was installed without being listed or was not removed.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " is left after the uninstall";
}

}  // namespace
