// Keeps exceptions from crossing the Qt event loop: every click handler runs through this.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace morvane::widgets {

// One diagnostic line on standard error; where a person started what failed (a command, whose
// `label` is its name as the user knows it), an "Erro" box too, naming the command and the reason.
void report_failure(const char* context, const QString& reason, const QString& label) noexcept;

// Runs `action`; an exception is reported (see report_failure) and the window goes on working.
template <typename Action>
void guarded_command(const char* context, const QString& label, Action&& action) noexcept {
    try {
        std::forward<Action>(action)();
    } catch (const std::exception& failure) {
        report_failure(context, QString::fromLocal8Bit(failure.what()), label);
    } catch (...) {
        report_failure(context, QStringLiteral("falha desconhecida"), label);
    }
}

// As guarded_command, for what no person started (a watch, a report that comes later): the line
// on standard error alone.
template <typename Action>
void guarded(const char* context, Action&& action) noexcept {
    guarded_command(context, QString(), std::forward<Action>(action));
}

}  // namespace morvane::widgets
