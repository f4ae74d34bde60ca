// Work that may take long (copies, updates, deletions of many bots), run on a thread of its own
// so that the windows stay drawn and the user can stop it: input to the tool's windows is held
// while it runs, and after half a second a progress box shows what it does, how far it is
// ("k de N", a bar) and "Cancelar". A command that ends sooner shows nothing.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "progress.h"

class QWidget;

namespace morvane::widgets {

class LongTask {
public:
    static constexpr int kDelayMs = 500;

    // Runs `work(progress)` on a thread of its own and returns what it returned; an exception
    // it threw is thrown here, on the window's thread.
    template <typename Work>
    static auto run(QWidget* parent, const QString& what, Work&& work) {
        using Result = decltype(work(std::declval<Progress&>()));
        std::optional<Result> result;
        run_on_thread(parent, what, [&](Progress& progress) { result.emplace(work(progress)); });
        return std::move(*result);
    }

    // Asks `question` on the window's thread, from the work's thread (or at once on the
    // window's), and returns the answer.
    static bool ask_on_window(const std::function<bool()>& question);

    // For tests: told the progress of every task as it starts, on the window's thread.
    static void set_seam(std::function<void(Progress&)> seam);

private:
    static void run_on_thread(QWidget* parent, const QString& what,
                              const std::function<void(Progress&)>& work);
};

}  // namespace morvane::widgets
