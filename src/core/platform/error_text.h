// System errors as the user's text: the wide system message on Windows, the C library's message
// decoded from the locale's encoding elsewhere.
#pragma once

#include <QString>
#include <system_error>

namespace morvane::platform {

QString error_text(const std::error_code& error);

}  // namespace morvane::platform
