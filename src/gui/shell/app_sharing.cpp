// Sharing bots: the selected ones out as one zip, archives and folders in as new bots.
#include <QDir>
#include <QFileDialog>
#include <QGraphicsView>
#include <QStandardPaths>

#include "bot_list/bot_list_view.h"
#include "bots/bot_names.h"
#include "platform/error_text.h"
#include "platform/path_text.h"
#include "shell/app.h"
#include "shell/creation_report.h"
#include "shell/import_messages.h"
#include "widgets/dialogs.h"
#include "widgets/drop_target.h"
#include "widgets/folder_watch.h"
#include "widgets/long_task.h"

namespace morvane::shell {

namespace fs = std::filesystem;

namespace {

const QString kImportTitle = QStringLiteral("Importar Bot");
const QString kImportPrompt = QStringLiteral("Nome do novo bot:");

// Where the dialogs open: the user's Documents, or the home folder where there is none.
QString documents_folder() {
    // Qt names this location even when no such folder is on disk, so the path is tested before it
    // is used.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

// The system's own file dialog (native on Windows), or nullopt when cancelled.
std::optional<fs::path> ask_path(QWidget* parent, const QString& title, const QString& start,
                                 const QString& filter, QFileDialog::AcceptMode mode) {
    // `start` may be a plain folder, as in importing, or a folder with a file name, as in
    // exporting; Qt then opens the folder and fills in the name.
    QFileDialog dialog(parent, title, start, filter);
    dialog.setObjectName(QStringLiteral("file_dialog"));
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets this one: "meus" is returned as "meus.zip".
        dialog.setDefaultSuffix(QStringLiteral("zip"));
    } else {
        // Folders cannot be picked in this mode; they come in by being dropped on the canvas.
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // The second test keeps constFirst() below from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return platform::to_path(dialog.selectedFiles().constFirst());
}

QString names_text(const QStringList& names) {
    return names.join(QLatin1Char('\n'));
}

}  // namespace

void App::exportar() {
    const std::vector<fs::path> names = selected_or_warning();
    if (names.empty()) {
        return;
    }
    // One bot named "abc" suggests "abc.zip", while two or more share "bots.zip". The suffix is
    // added to the name, not put in place of an extension, so "a.b" gives "a.b.zip".
    const QString file_name = names.size() == 1
                                  ? platform::to_qstring(names.front()) + QStringLiteral(".zip")
                                  : QStringLiteral("bots.zip");
    const std::optional<fs::path> target = ask_path(
        &root, QStringLiteral("Exportar"), documents_folder() + QLatin1Char('/') + file_name,
        QStringLiteral("Arquivo zip (*.zip)"), QFileDialog::AcceptSave);
    if (!target) {
        return;
    }
    // run() hands back the result of the work, so the work is over by then and may hold the local
    // names and target by reference.
    const archive::ExportResult result = widgets::LongTask::run(
        &root,
        names.size() == 1 ? QStringLiteral("Exportando o bot…")
                          : QStringLiteral("Exportando os bots…"),
        [&](Progress& progress) { return store_.export_bots(names, *target, &progress); });
    // Only a failure is told to the user; an export that ends in another way closes without a
    // message.
    if (result.outcome == archive::ExportOutcome::Failed) {
        widgets::show_error(&root, export_failure_text(result));
    }
}

void App::importar() {
    const std::optional<fs::path> archive = ask_path(
        &root, QStringLiteral("Importar"), documents_folder(),
        QStringLiteral("Bots compactados (*.zip *.7z *.rar *.tar.gz *.tgz *.tar.xz *.tar.bz2 "
                       "*.tar);;Todos os arquivos (*)"),
        QFileDialog::AcceptOpen);
    if (archive) {
        // Goes the same way as a dropped path, so picking and dropping an archive behave alike.
        import_paths({*archive});
    }
}

void App::accept_drops() {
    // A scroll area gets its drag and drop events on its viewport, so the target is set there and
    // not on the canvas itself.
    new widgets::DropTarget(*canvas->viewport(),
                            [this](const std::vector<fs::path>& paths) { import_paths(paths); });
}

// Paths are taken one at a time, dialogs included. Cancelling one ends that import alone, and the
// loop goes on to the next path.
void App::import_paths(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        // With an error code the test does not throw: a path that cannot be examined counts as no
        // folder, and import_archive() is left to report what is wrong with it.
        std::error_code ignored;
        if (fs::is_directory(path, ignored)) {
            import_folder(path);
        } else {
            import_archive(path);
        }
    }
}

void App::import_folder(const fs::path& folder) {
    const QString source = platform::to_qstring(folder);
    if (store_.holds_the_root(folder)) {
        widgets::show_error(&root, QStringLiteral("A pasta '%1' contém a pasta dos bots e não "
                                                  "pode ser importada.")
                                       .arg(source));
        return;
    }
    // Judged by the rules an archive is, before a name is asked for what cannot come in.
    const std::optional<archive::ImportFailure> refusal = widgets::LongTask::run(
        &root, QStringLiteral("Verificando a pasta…"),
        [&](Progress& progress) -> std::optional<archive::ImportFailure> {
            archive::ImportFailure failure = store_.check_import_folder(folder, &progress);
            if (progress.stopped()) {
                return std::nullopt;
            }
            return failure;
        });
    if (!refusal) {
        return;
    }
    if (refusal->refusal != archive::Refusal::None || refusal->error) {
        widgets::show_error(&root, import_failure_text(folder, *refusal));
        return;
    }
    const std::optional<QString> name =
        ask_name(&root, kImportTitle, kImportPrompt,
                 store_.free_name(platform::to_qstring(folder.filename())));
    if (!name) {
        return;
    }
    const bots::CreateResult result = widgets::LongTask::run(
        &root, QStringLiteral("Importando o bot…"),
        [&](Progress& progress) { return store_.import_folder(folder, *name, &progress); });
    after_creation(
        &root, result, *name, source, QStringLiteral("A pasta '%1' não existe mais.").arg(source),
        [this] { refresh_list(); },
        [this, &name] { listbox->make_current(platform::to_path(*name)); });
}

void App::import_archive(const fs::path& archive) {
    archive::UnpackResult result = widgets::LongTask::run(
        &root, QStringLiteral("Importando…"),
        [&](Progress& progress) { return store_.unpack(archive, {}, &progress); });
    if (result.outcome == archive::UnpackOutcome::Cancelled) {
        return;
    }
    if (!result.unpacked) {
        widgets::show_error(&root, import_failure_text(archive, result.failure));
        return;
    }
    archive::Unpacked& unpacked = *result.unpacked;
    if (unpacked.count() == 1) {
        // The archive is unpacked already: a name refused is asked again, not the archive.
        QString prefill = store_.free_name(unpacked.offered_name(0));
        for (;;) {
            const std::optional<QString> name =
                ask_name(&root, kImportTitle, kImportPrompt, prefill);
            if (!name) {
                return;
            }
            const bots::CreateResult placed = store_.place(unpacked, 0, *name);
            if (placed.outcome == bots::CreateOutcome::InvalidName ||
                placed.outcome == bots::CreateOutcome::NameTaken) {
                widgets::show_error(&root, placed.outcome == bots::CreateOutcome::NameTaken
                                               ? kNameTaken
                                               : bots::invalid_name_message(*name));
                prefill = *name;
                continue;
            }
            after_creation(
                &root, placed, *name, platform::to_qstring(archive.filename()), {},
                [this] { refresh_list(); },
                [this, &name] { listbox->make_current(platform::to_path(*name)); });
            return;
        }
    }
    QStringList names;
    for (std::size_t bot = 0; bot < unpacked.count(); ++bot) {
        names.append(store_.free_name(unpacked.offered_name(bot)));
    }
    if (!widgets::ask_yes_no(&root, QStringLiteral("Importar Bots"),
                             QStringLiteral("O arquivo '%1' contém %2 bots. Importar como:\n")
                                     .arg(platform::to_qstring(archive.filename()))
                                     .arg(names.size()) +
                                 names_text(names))) {
        return;
    }
    QStringList failed;
    for (std::size_t bot = 0; bot < unpacked.count(); ++bot) {
        const QString& name = names.at(static_cast<qsizetype>(bot));
        const bots::CreateResult placed = store_.place(unpacked, bot, name);
        if (placed.outcome == bots::CreateOutcome::NameTaken) {
            failed.append(name + QStringLiteral(": ") + kNameTaken);
        } else if (placed.outcome != bots::CreateOutcome::Created) {
            failed.append(name + QStringLiteral(": ") + platform::error_text(placed.error));
        }
    }
    refresh_list();
    listbox->make_current(platform::to_path(names.constFirst()));
    if (!failed.isEmpty()) {
        widgets::show_error(&root, QStringLiteral("Não foram importados:\n") + names_text(failed));
    }
}

}  // namespace morvane::shell
