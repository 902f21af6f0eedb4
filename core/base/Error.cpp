/*
 * Builds file errors from errno values, both overloads ending in one throw.
 */
#include "base/Error.h"

#include <cerrno>
#include <cstring>

namespace velmora {

std::string SystemReason(int error) { return std::strerror(error); }

// errno is read here, before building the message can change it.
void ThrowFileError(const char* action, const std::string& name) { ThrowFileError(action, name, errno); }

void ThrowFileError(const char* action, const std::string& name, int error)
{
    throw EFileError(std::string(action) + " " + name + ": " + SystemReason(error));
}

}  // namespace velmora
