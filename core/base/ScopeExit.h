// Runs a function when the scope ends, on every way out: the one scope guard
// of the code base, so no unit writes its own.
#pragma once

#include <utility>

namespace velmora {

template <class Function>
class TScopeExit {
public:
    explicit TScopeExit(Function function) : FFunction(std::move(function)) {}
    ~TScopeExit() { FFunction(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    Function FFunction;
};

}  // namespace velmora
