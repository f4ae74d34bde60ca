// The tool's few lines on its standard streams: it keeps no log file and has no logging facility.
#pragma once

#include <QString>
#include <string_view>

namespace morvane::diagnostics {

// One line on standard output: `lead`, a space and `text` ("Erro ao definir ícone: ...").
void notice(std::string_view lead, const QString& text);

// One line on standard error: `context`, a colon, a space and `text`, for a failure the window
// survives.
void failure(std::string_view context, const QString& text);

}  // namespace morvane::diagnostics
