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

std::vector<std::filesystem::path> held_files(const std::vector<std::filesystem::path>&) {
    return {};
}

std::error_code in_use_error() {
    return std::make_error_code(std::errc::device_or_resource_busy);
}

}  // namespace morvane::platform
