// Keeps exceptions from crossing the Qt event loop: every click handler runs through this.
#pragma once

#include <exception>
#include <iostream>
#include <utility>

namespace morvane::widgets {

// Runs `action`; an exception becomes one diagnostic line on standard error and the window goes
// on working.
template <typename Action>
void guarded(const char* context, Action&& action) noexcept {
    try {
        std::forward<Action>(action)();
    } catch (const std::exception& failure) {
        std::cerr << context << ": " << failure.what() << std::endl;
    } catch (...) {
        std::cerr << context << ": falha desconhecida" << std::endl;
    }
}

}  // namespace morvane::widgets
