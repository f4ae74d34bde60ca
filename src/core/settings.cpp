#include "settings.h"

#include "platform/app_data.h"
#include "platform/file_ops.h"

namespace morvane {

std::optional<Settings> Settings::from_environment() {
    const std::optional<std::filesystem::path> base = platform::app_data_base();
    if (!base) {
        return std::nullopt;
    }
    return Settings{*base / "otclientv8" / "morvane" / "bot", {}};
}

bool holds_assets(const std::filesystem::path& folder) {
    for (const char* name : {FUNDO, BOT_DATA, CAVES_DIR}) {
        if (!platform::entry_present(folder / name)) {
            return false;
        }
    }
    return true;
}

std::optional<std::filesystem::path> find_assets(
    const std::vector<std::filesystem::path>& program_folders) {
    for (const std::filesystem::path& folder : program_folders) {
        if (holds_assets(folder)) {
            return folder;
        }
    }
    if (holds_assets(std::filesystem::path("."))) {
        return std::filesystem::path();
    }
    return std::nullopt;
}

}  // namespace morvane
