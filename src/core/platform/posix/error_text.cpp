#include "platform/error_text.h"

#include <cstring>

namespace morvane::platform {

QString error_text(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        return QString::fromLocal8Bit(std::strerror(error.value()));
    }
    return QString::fromLocal8Bit(error.message().c_str());
}

}  // namespace morvane::platform
