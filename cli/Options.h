// Every option of `velmora-cli zoom` in one table: the parser applies it,
// and --help, the manual page's OPTIONS section and the bash, zsh and fish
// completions are written from it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace velmora::cli {

// What a shell offers after the option.
enum class TCompletion { None, File, Folder, Words };

struct TCliOption {
    std::string Name;   // "--size"
    std::string Alias;  // another spelling ("--color"); may be empty
    std::string Value;  // "N|full" as --help shows it; empty for a switch
    // --help's text, its lines broken where --help breaks them.
    std::string Help;
    TCompletion Completion = TCompletion::None;
    std::string Words;  // TCompletion::Words: the values offered, space separated
    std::function<void(TZoomOptions&, const std::string& value)> Apply;
};

const std::vector<TCliOption>& CliOptions();
// The row for a name or alias; null when there is none.
const TCliOption* FindCliOption(const std::string& name);

// The options part of --help, one entry per row.
std::string OptionsHelpText();
// The manual page's entries (.TP paragraphs), one per row.
std::string ManPageOptions();
// A completion script for "bash", "zsh" or "fish"; throws EUsageError for another shell.
std::string CompletionScript(const std::string& shell);

}  // namespace velmora::cli
