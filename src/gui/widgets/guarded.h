// Keeps exceptions from crossing the Qt event loop: every click handler runs through this.
#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "diagnostics.h"

namespace morvane::widgets {

// Runs `action`; an exception becomes one diagnostic line on standard error and the window goes
// on working.
template <typename Action>
void guarded(const char* context, Action&& action) noexcept {
    try {
        std::forward<Action>(action)();
    } catch (const std::exception& failure) {
        diagnostics::failure(context, QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        diagnostics::failure(context, QStringLiteral("falha desconhecida"));
    }
}

}  // namespace morvane::widgets
