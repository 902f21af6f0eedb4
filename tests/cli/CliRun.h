// Runs velmora-cli as a user would, through the shell, and keeps what it
// printed. Shared by the command-line tool's test programs.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace velmora::test {

struct TCliRun {
    int ExitCode;  // -1 when the tool did not exit normally (a signal)
    std::string Out;
    std::string Err;
};

// One shell word, whatever the text holds.
inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs velmora-cli with args after the given shell limits (for example
// "ulimit -f 8"); its output goes to files in `scratch`, its input comes from
// the file `input`. A hang fails in two minutes (exit 124) instead of at
// ctest's timeout.
inline TCliRun RunCli(const TempDir& scratch, const std::vector<std::string>& args, const std::string& limits = "",
                      const std::string& input = "/dev/null")
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    std::string command = limits.empty() ? "" : limits + "; ";
    command.append("exec timeout 120 ").append(ShellQuote(VELMORA_CLI_PATH));
    for (const auto& a : args) command.append(" ").append(ShellQuote(a));
    const std::string out = scratch.File("stdout.txt"), err = scratch.File("stderr.txt");
    std::string shell = "sh -c ";
    shell.append(ShellQuote(command)).append(" >").append(ShellQuote(out));
    shell.append(" 2>").append(ShellQuote(err)).append(" <").append(ShellQuote(input));
    const int status = std::system(shell.c_str());
    const auto text = [](const std::string& path) {
        const auto bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    return TCliRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(err)};
}

}  // namespace velmora::test
