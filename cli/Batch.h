// Runs `velmora-cli zoom` over its inputs, one file after another (each make
// already keeps every core busy), and prints a line for each.
#pragma once

#include "CommandLine.h"

namespace velmora::cli {

// A line per file: "NAME: SECONDS sec (W x H)" unless quiet (or a JSON record
// with --json), or the file's failure on stderr, after which the rest go on. Returns kExitOk when every
// file was made, kExitFailure when any failed.
int RunZoomCommand(const TZoomOptions& options);

// A JSON string literal of text: quotes, backslashes and control characters
// escaped; a byte that is not UTF-8 becomes \udcXX (as Python's
// surrogateescape reads file names), so every name survives the trip.
std::string JsonString(const std::string& text);

}  // namespace velmora::cli
