// What an import says when an archive is refused or cannot be read, and what an export says when
// it fails: the entry, and the reason in the user's words.
#pragma once

#include <QString>
#include <filesystem>

#include "archive/archive_export.h"
#include "archive/archive_import.h"

namespace morvane::commands {

// `folder`: what was refused is a folder (dropped on the window), not an archive.
QString refusal_reason(const archive::ImportFailure& failure, bool folder = false);
// "Não foi possível importar 'x.zip': <entry>: <reason>. Nada foi importado."
QString import_failure_text(const std::filesystem::path& archive,
                            const archive::ImportFailure& failure, bool folder = false);
QString export_failure_text(const archive::ExportResult& result);

}  // namespace morvane::commands
