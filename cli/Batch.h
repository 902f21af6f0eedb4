// Runs `velmora-cli zoom` over its inputs, one file after another (each make
// already keeps every core busy), and prints a line for each.
#pragma once

#include "CommandLine.h"

namespace velmora::cli {

// A line per file: "NAME: SECONDS sec (W x H)" unless quiet, or the file's
// failure on stderr, after which the rest go on. Returns kExitOk when every
// file was made, kExitFailure when any failed.
int RunZoomCommand(const TZoomOptions& options);

// DIR/<input's base name>.<extension>: the input's format when it can be
// written, else JPEG, unless --format names one.
std::string OutputPathInFolder(const std::string& folder, const std::string& input, TPictureFormat inputFormat,
                               std::optional<TPictureFormat> format);

}  // namespace velmora::cli
