/*
 * Prefers the APPDATA variable and otherwise returns the platform's fallback, which may be empty.
 */
#include "platform/app_data.h"

#include "platform/native.h"

namespace morvane::platform {

std::optional<std::filesystem::path> app_data_base() {
    if (auto app_data = environment_path("APPDATA")) {
        return app_data;
    }
    return app_data_fallback();
}

}  // namespace morvane::platform
