// The commands that share bots: the selected ones out as one zip, archives and folders in as new
// bots (picked, or dropped on the window).
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <vector>

#include "bots/bot_root.h"
#include "bots/bot_sharing.h"
#include "commands/command_context.h"

namespace morvane::commands {

class SharingCommands {
public:
    SharingCommands(CommandContext context, const bots::BotRoot& root,
                    const bots::BotSharing& sharing);

    // Ctrl+E: the selected bots into one zip, where the user says.
    void exportar();
    // Ctrl+Shift+E: every bot into one zip, with what the tool knows of each, to move them to
    // another PC.
    void exportar_todos();
    // Ctrl+I: an archive the user picks, as new bots.
    void importar();
    // Each archive or folder as new bots (what was dropped on the window).
    void import_paths(const std::vector<std::filesystem::path>& paths);

private:
    void export_to_zip(const std::vector<std::filesystem::path>& names, const QString& file_name,
                       bool with_records);
    void import_archive(const std::filesystem::path& archive);
    void import_folder(const std::filesystem::path& folder);
    // One bot of a dropped folder, under the name asked; several, under free names after one
    // question.
    void import_bot_folder(const std::filesystem::path& bot);
    void import_bot_folders(const std::filesystem::path& folder,
                            const std::vector<std::filesystem::path>& bots);
    // The names the bots `offered` of `source` come under, after one question: "… Importar
    // como: …" (Sim, Não); where some are taken, once for the lot: "Manter os dois" (a free name,
    // "Nome (2)") or "Pular" (an empty name: left out). Nullopt: nothing is imported.
    std::optional<QStringList> names_for_several(const QString& source,
                                                 const QStringList& offered) const;
    // The list again, the first bot imported current, and what did not come in said.
    void after_several(const QStringList& names, const QStringList& failed);

    CommandContext context_;
    const bots::BotRoot& root_;
    const bots::BotSharing& sharing_;
};

}  // namespace morvane::commands
