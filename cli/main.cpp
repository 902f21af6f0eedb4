#include <csignal>
#include <string>
#include <vector>

#include "CommandLine.h"

int main(int argc, char** argv)
{
    // Past the file size limit (ulimit -f) a write must fail with EFBIG, so that
    // the half-written temporary file is removed and the error reported; the
    // signal's default action would kill the tool and leave that file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of standard output that goes away makes the write fail with
    // EPIPE, reported like any write error, instead of killing the tool.
    std::signal(SIGPIPE, SIG_IGN);
    return velmora::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
