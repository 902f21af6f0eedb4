// Errors raised by the core. Every failure of outside data (a file, the
// clipboard, an Exif offset) becomes one of these with a readable message;
// the window shows the message as it is, the command-line tool prints it.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

class EVelmoraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An exact-count read past the end of a stream or a block.
class EReadError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};

// A picture that cannot be decoded or is refused (bad header, absurd size).
class EFormatError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};

// A file that cannot be opened, created, written or renamed.
class EFileError : public EVelmoraError {
public:
    using EVelmoraError::EVelmoraError;
};

// A long piece of work (an encode) stopped because its caller asked it to.
class ECancelled : public EVelmoraError {
public:
    ECancelled() : EVelmoraError("cancelled") {}
};

template <class Error = EVelmoraError>
inline void Enforce(bool condition, const std::string& message)
{
    if (!condition) throw Error(message);
}

// The system's words for an errno value ("No such file or directory").
std::string SystemReason(int error);

// Throws EFileError("<action> <name>: <the system's reason>") for the errno
// the failed call left: reads errno before anything else can change it, so
// call it straight after the failure, with no string built in the arguments.
[[noreturn]] void ThrowFileError(const char* action, const std::string& name);
// The same for an errno value saved earlier (when cleanup ran in between).
[[noreturn]] void ThrowFileError(const char* action, const std::string& name, int error);

}  // namespace velmora
