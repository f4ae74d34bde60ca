#include "platform/startup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace morvane::platform {

// A POSIX program has its standard streams and its platform plugin from its parent already.
void prepare_process(int, char*[]) {}
void application_started() {}

std::future<void> prepare_fonts_ahead() {
    try {
        // Safe beside the toolkit's own first call, which then finds the configuration read.
        return std::async(std::launch::async, [] { FcInit(); });
    } catch (const std::system_error&) {
        return {};  // the toolkit reads it at its first text, as it would anyway
    }
}

}  // namespace morvane::platform
