#include "platform/in_use.h"

namespace morvane::platform {

bool held_by_another_program(const std::error_code&) {
    return false;
}

std::vector<QString> programs_holding(const std::filesystem::path&) {
    return {};
}

std::vector<std::filesystem::path> files_in_use(const std::filesystem::path&, std::size_t) {
    return {};
}

}  // namespace morvane::platform
