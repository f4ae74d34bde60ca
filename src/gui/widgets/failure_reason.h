// Why a file could not be changed, as the user reads it after the file's name.
#pragma once

#include <QString>
#include <filesystem>
#include <system_error>
#include <vector>

namespace morvane::widgets {

// A file another program holds: which program, where the system tells ("está aberto em
// otclientv8.exe; feche o jogo e tente de novo."), else that some program does.
QString in_use_text(const std::vector<QString>& programs);

// The system's reason for `error` at `file`, or the text above where another program holds it.
QString failure_reason(const std::error_code& error, const std::filesystem::path& file);

// `text` ending a sentence: with a full stop, unless it has one (Windows' own texts do, and so
// does the text above).
QString with_full_stop(const QString& text);

}  // namespace morvane::widgets
