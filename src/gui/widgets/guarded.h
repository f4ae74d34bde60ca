// Keeps exceptions from crossing the Qt event loop: every click handler runs through this.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace morvane::widgets {

// One diagnostic line on standard error; where a person started what failed (a command, named
// `context`), an "Erro" box too, naming the command and the reason.
void report_failure(const char* context, const QString& reason) noexcept;

// Runs `action`; an exception is reported (see report_failure) and the window goes on working.
template <typename Action>
void guarded(const char* context, Action&& action) noexcept {
    try {
        std::forward<Action>(action)();
    } catch (const std::exception& failure) {
        report_failure(context, QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        report_failure(context, QStringLiteral("falha desconhecida"));
    }
}

}  // namespace morvane::widgets
