// Sharing bots: the selected ones out as one zip, archives and folders in as new bots.
#include "commands/sharing_commands.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "archive/bot_layout.h"
#include "bots/bot_names.h"
#include "commands/creation_report.h"
#include "commands/import_messages.h"
#include "commands/listed_lines.h"
#include "commands/selection.h"
#include "platform/error_text.h"
#include "platform/path_text.h"
#include "widgets/dialogs.h"
#include "widgets/long_task.h"

namespace morvane::commands {

namespace fs = std::filesystem;

namespace {

const QString kImportTitle = QStringLiteral("Importar Bot");
const QString kImportPrompt = QStringLiteral("Nome do novo bot:");

// A refused entry of a bot inside a dropped folder, named by its path from the folder.
QString entry_in(const fs::path& folder, const fs::path& bot, const QString& entry) {
    const QString inside = QDir::fromNativeSeparators(
        platform::to_qstring(bot.lexically_relative(folder).lexically_normal()));
    if (inside == QLatin1String(".")) {
        return entry;
    }
    return entry.isEmpty() ? inside : inside + QLatin1Char('/') + entry;
}

// The bots of the archive a damaged file kept out, for the list of those that did not come in.
QStringList damaged_bots(const archive::Unpacked& unpacked) {
    QStringList lines;
    for (const archive::DamagedBot& bot : unpacked.damaged()) {
        lines.append(QStringLiteral("%1: %2: %3")
                         .arg(bot.name, bot.failure.entry, refusal_reason(bot.failure)));
    }
    return lines;
}

// Why one bot of several did not come in, for the list of those that did not.
QString creation_failure(const bots::CreateResult& result) {
    return result.outcome == bots::CreateOutcome::NameTaken ? kNameTaken
                                                            : platform::error_text(result.error);
}

// Where the dialogs open: the user's Documents, or the home folder where there is none.
QString documents_folder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

// The system's own file dialog (native on Windows), or nullopt when cancelled.
std::optional<fs::path> ask_path(QWidget* parent, const QString& title, const QString& start,
                                 const QString& filter, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, title, start, filter);
    dialog.setObjectName(QStringLiteral("file_dialog"));
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("zip"));
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return platform::to_path(dialog.selectedFiles().constFirst());
}

struct Listed {
    QString shown;
    QString details;  // every name, where not all are shown
};

Listed listed(const QStringList& names) {
    if (names.size() <= kListedLines) {
        return {names.join(QLatin1Char('\n')), QString()};
    }
    return {first_lines(names).join(QLatin1Char('\n')), names.join(QLatin1Char('\n'))};
}

// "Não foram importados: …", where any was left out.
void say_left_out(QWidget* parent, const QStringList& failed) {
    if (!failed.isEmpty()) {
        const Listed left = listed(failed);
        widgets::show_error(parent, QStringLiteral("Não foram importados:\n") + left.shown,
                            left.details);
    }
}

}  // namespace

SharingCommands::SharingCommands(CommandContext context, const bots::BotRoot& root,
                                 const bots::BotSharing& sharing)
    : context_(std::move(context)), root_(root), sharing_(sharing) {}

void SharingCommands::exportar() {
    const std::vector<fs::path> names = selected_or_warning(context_.parent(), context_.list());
    if (names.empty()) {
        return;
    }
    export_to_zip(names,
                  names.size() == 1 ? platform::to_qstring(names.front()) + QStringLiteral(".zip")
                                    : QStringLiteral("bots.zip"),
                  false);
}

void SharingCommands::exportar_todos() {
    std::vector<fs::path> names;
    for (const bots::BotEntry& bot : root_.list().bots) {
        names.emplace_back(bot.name);
    }
    if (names.empty()) {
        widgets::show_warning(context_.parent(), QStringLiteral("Não há bots para exportar."));
        return;
    }
    export_to_zip(names, QStringLiteral("todos os bots.zip"), true);
}

void SharingCommands::export_to_zip(const std::vector<fs::path>& names, const QString& file_name,
                                    bool with_records) {
    const std::optional<fs::path> target =
        ask_path(context_.parent(), QStringLiteral("Exportar"),
                 documents_folder() + QLatin1Char('/') + file_name,
                 QStringLiteral("Arquivo zip (*.zip)"), QFileDialog::AcceptSave);
    if (!target) {
        return;
    }
    const archive::ExportResult result = widgets::LongTask::run(
        context_.parent(),
        names.size() == 1 ? QStringLiteral("Exportando o bot…")
                          : QStringLiteral("Exportando os bots…"),
        [&](Progress& progress) {
            return sharing_.export_bots(names, *target, &progress, with_records);
        });
    if (result.outcome == archive::ExportOutcome::Failed) {
        widgets::show_error(context_.parent(), export_failure_text(result));
    }
}

void SharingCommands::importar() {
    const std::optional<fs::path> archive = ask_path(
        context_.parent(), QStringLiteral("Importar"), documents_folder(),
        QStringLiteral("Bots compactados (*.zip *.7z *.rar *.tar.gz *.tgz *.tar.xz *.tar.bz2 "
                       "*.tar);;Todos os arquivos (*)"),
        QFileDialog::AcceptOpen);
    if (archive) {
        import_paths({*archive});
    }
}

void SharingCommands::import_paths(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        std::error_code ignored;
        if (fs::is_directory(path, ignored)) {
            import_folder(path);
        } else {
            import_archive(path);
        }
    }
}

void SharingCommands::import_folder(const fs::path& folder) {
    const QString source = platform::to_qstring(folder);
    if (sharing_.holds_the_root(folder)) {
        widgets::show_error(context_.parent(),
                            QStringLiteral("A pasta '%1' contém a pasta dos bots e não "
                                           "pode ser importada.")
                                .arg(source));
        return;
    }
    // Its bots found, and each judged by the rules an archive is, before a name is asked for
    // what cannot come in.
    struct Judged {
        bots::BotSharing::FolderBots found;
        archive::ImportFailure failure;
    };
    const std::optional<Judged> judged = widgets::LongTask::run(
        context_.parent(), QStringLiteral("Verificando a pasta…"),
        [&](Progress& progress) -> std::optional<Judged> {
            Judged seen{sharing_.folder_bots(folder), {}};
            seen.failure.error = seen.found.error;
            if (!seen.found.error && seen.found.bots.empty()) {
                seen.failure.refusal = archive::Refusal::NoBot;
                seen.failure.detail = archive::listed_names(seen.found.seen);
            }
            for (const fs::path& bot : seen.found.bots) {
                seen.failure = sharing_.check_import_folder(bot, &progress);
                if (progress.stopped()) {
                    return std::nullopt;
                }
                if (seen.failure.refusal != archive::Refusal::None || seen.failure.error) {
                    seen.failure.entry = entry_in(folder, bot, seen.failure.entry);
                    break;
                }
            }
            return seen;
        });
    if (!judged) {
        return;
    }
    if (judged->failure.refusal != archive::Refusal::None || judged->failure.error) {
        widgets::show_error(context_.parent(), import_failure_text(folder, judged->failure, true));
        return;
    }
    if (judged->found.bots.size() == 1) {
        import_bot_folder(judged->found.bots.front());
    } else {
        import_bot_folders(folder, judged->found.bots);
    }
}

void SharingCommands::import_bot_folder(const fs::path& bot) {
    const QString source = platform::to_qstring(bot);
    const std::optional<QString> name =
        ask_name(context_.parent(), kImportTitle, kImportPrompt,
                 root_.free_name(platform::to_qstring(bot.filename())));
    if (!name) {
        return;
    }
    const bots::CreateResult result = widgets::LongTask::run(
        context_.parent(), QStringLiteral("Importando o bot…"),
        [&](Progress& progress) { return sharing_.import_folder(bot, *name, &progress); });
    if (result.outcome == bots::CreateOutcome::Created) {
        sharing_.keep_imported_for_undo({platform::to_path(*name)});
    }
    after_creation(context_.parent(), result, *name, source,
                   QStringLiteral("A pasta '%1' não existe mais.").arg(source),
                   context_.refresh_list,
                   [this, &name] { context_.list().make_current(platform::to_path(*name)); });
}

void SharingCommands::import_bot_folders(const fs::path& folder,
                                         const std::vector<fs::path>& bots) {
    QStringList offered;
    for (const fs::path& bot : bots) {
        offered.append(platform::to_qstring(bot.filename()));
    }
    const std::optional<QStringList> names = names_for_several(
        QStringLiteral("A pasta '%1'").arg(platform::to_qstring(folder.filename())), offered);
    if (!names) {
        return;
    }
    std::vector<fs::path> imported;
    const QStringList failed = widgets::LongTask::run(
        context_.parent(), QStringLiteral("Importando os bots…"), [&](Progress& progress) {
            QStringList left_out;
            for (std::size_t bot = 0; bot < bots.size() && !progress.stopped(); ++bot) {
                const QString& name = names->at(static_cast<qsizetype>(bot));
                if (name.isEmpty()) {
                    continue;  // skipped: its name is taken
                }
                const bots::CreateResult copied =
                    sharing_.import_folder(bots[bot], name, &progress);
                if (copied.outcome == bots::CreateOutcome::Created) {
                    imported.push_back(platform::to_path(name));
                } else if (copied.outcome != bots::CreateOutcome::Cancelled) {
                    left_out.append(name + QStringLiteral(": ") + creation_failure(copied));
                }
            }
            return left_out;
        });
    sharing_.keep_imported_for_undo(imported);
    after_several(*names, failed);
}

std::optional<QStringList> SharingCommands::names_for_several(const QString& source,
                                                              const QStringList& offered) const {
    QStringList names;
    QStringList taken;
    for (const QString& name : offered) {
        names.append(root_.free_name(name));
        if (names.constLast() != name) {
            taken.append(name);
        }
    }
    const QString title = QStringLiteral("Importar Bots");
    if (taken.isEmpty()) {
        const Listed shown = listed(names);
        if (!widgets::ask_yes_no(context_.parent(), title,
                                 QStringLiteral("%1 contém %2 bots. Importar como:\n")
                                         .arg(source)
                                         .arg(names.size()) +
                                     shown.shown,
                                 widgets::DefaultAnswer::Yes, shown.details)) {
            return std::nullopt;
        }
        return names;
    }
    // Asked once for the lot: the user keeps both, or leaves out what is there already.
    const Listed shown = listed(taken);
    const std::optional<std::size_t> answer = widgets::ask_choice(
        context_.parent(), title,
        QStringLiteral("%1 contém %2 bots. Já existem bots com %3 destes nomes:\n")
                .arg(source)
                .arg(offered.size())
                .arg(taken.size()) +
            shown.shown +
            QStringLiteral("\n\n\"Manter os dois\" importa estes como \"%1\"; \"Pular\" "
                           "importa só os outros.")
                .arg(root_.free_name(taken.constFirst())),
        {QStringLiteral("Manter os dois"), QStringLiteral("Pular")}, shown.details);
    if (!answer) {
        return std::nullopt;
    }
    if (*answer == 1) {
        for (qsizetype bot = 0; bot < names.size(); ++bot) {
            if (names.at(bot) != offered.at(bot)) {
                names[bot].clear();
            }
        }
    }
    return names;
}

void SharingCommands::after_several(const QStringList& names, const QStringList& failed) {
    context_.refresh_list();
    for (const QString& name : names) {
        if (!name.isEmpty()) {
            context_.list().make_current(platform::to_path(name));
            break;
        }
    }
    say_left_out(context_.parent(), failed);
}

void SharingCommands::import_archive(const fs::path& archive) {
    archive::UnpackResult result = widgets::LongTask::run(
        context_.parent(), QStringLiteral("Importando…"),
        [&](Progress& progress) { return sharing_.unpack(archive, {}, &progress); });
    if (result.outcome == archive::UnpackOutcome::Cancelled) {
        return;
    }
    if (!result.unpacked) {
        widgets::show_error(context_.parent(), import_failure_text(archive, result.failure));
        return;
    }
    archive::Unpacked& unpacked = *result.unpacked;
    if (unpacked.count() == 1) {
        // The archive is unpacked already: a name refused is asked again, not the archive.
        QString prefill = root_.free_name(unpacked.offered_name(0));
        for (;;) {
            const std::optional<QString> name =
                ask_name(context_.parent(), kImportTitle, kImportPrompt, prefill);
            if (!name) {
                return;
            }
            const bots::CreateResult placed = sharing_.place(unpacked, 0, *name);
            if (placed.outcome == bots::CreateOutcome::InvalidName ||
                placed.outcome == bots::CreateOutcome::NameTaken) {
                widgets::show_error(context_.parent(),
                                    placed.outcome == bots::CreateOutcome::NameTaken
                                        ? kNameTaken
                                        : bots::invalid_name_message(*name));
                prefill = *name;
                continue;
            }
            if (placed.outcome == bots::CreateOutcome::Created) {
                sharing_.keep_imported_for_undo({platform::to_path(*name)});
            }
            after_creation(
                context_.parent(), placed, *name, platform::to_qstring(archive.filename()), {},
                context_.refresh_list,
                [this, &name] { context_.list().make_current(platform::to_path(*name)); });
            if (!unpacked.damaged().empty()) {
                say_left_out(context_.parent(), damaged_bots(unpacked));
            }
            return;
        }
    }
    QStringList offered;
    for (std::size_t bot = 0; bot < unpacked.count(); ++bot) {
        offered.append(unpacked.offered_name(bot));
    }
    const std::optional<QStringList> names = names_for_several(
        QStringLiteral("O arquivo '%1'").arg(platform::to_qstring(archive.filename())), offered);
    if (!names) {
        return;
    }
    QStringList failed = damaged_bots(unpacked);
    std::vector<fs::path> imported;
    for (std::size_t bot = 0; bot < unpacked.count(); ++bot) {
        const QString& name = names->at(static_cast<qsizetype>(bot));
        if (name.isEmpty()) {
            continue;  // skipped: its name is taken
        }
        const bots::CreateResult placed = sharing_.place(unpacked, bot, name);
        if (placed.outcome == bots::CreateOutcome::Created) {
            imported.push_back(platform::to_path(name));
        } else {
            failed.append(name + QStringLiteral(": ") + creation_failure(placed));
        }
    }
    sharing_.keep_imported_for_undo(imported);
    after_several(*names, failed);
}

}  // namespace morvane::commands
