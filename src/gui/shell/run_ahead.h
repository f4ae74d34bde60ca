// Work that the window needs later, started at once on a thread of its own, so that it runs while
// the rest of the window is being built.
#pragma once

#include <QString>
#include <exception>
#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

#include "diagnostics.h"

namespace morvane::shell {

// Where no thread can be started, the work runs when its result is first asked for.
template <typename Work>
std::future<std::invoke_result_t<Work>> run_ahead(Work work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

// What `ahead` computed, the first time; later, or where the work failed on its thread (said
// on standard error, named `context`), `work` run now.
template <typename Result, typename Work>
Result take_or_run(std::future<Result>& ahead, Work work, const char* context) {
    if (ahead.valid()) {
        try {
            return ahead.get();
        } catch (const std::exception& failure) {
            diagnostics::failure(context, QString::fromLocal8Bit(failure.what()));
        } catch (...) {
            diagnostics::failure(context, QStringLiteral("falha desconhecida"));
        }
    }
    return work();
}

}  // namespace morvane::shell
