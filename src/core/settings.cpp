#include "settings.h"

#include "platform/app_data.h"

namespace morvane {

std::optional<Settings> Settings::from_environment() {
    const std::optional<std::filesystem::path> base = platform::app_data_base();
    if (!base) {
        return std::nullopt;
    }
    return Settings{*base / "otclientv8" / "morvane" / "bot", {}};
}

}  // namespace morvane
