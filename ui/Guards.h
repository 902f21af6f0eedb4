// The guards of the window's commands: RunGuarded, which every command runs
// in, and TWaitCursor, the wait cursor of a long one.
#pragma once

#include <exception>

#include "ShowMessage.h"

namespace velmora {

// Runs a command so that no exception crosses the Qt event loop: an error is
// shown by its message. Hourglass cursors are TWaitCursor guards inside the
// command, so unwinding has restored them before the message appears.
template <class F>
bool RunGuarded(F&& command) noexcept
{
    try {
        command();
        return true;
    } catch (...) {
        ShowExceptionMessage(std::current_exception());
    }
    return false;
}

// The wait cursor for as long as the guard lives, restored on every path.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace velmora
