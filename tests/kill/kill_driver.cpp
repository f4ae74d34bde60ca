// One command of the tool's, run on a fixture folder as the window runs it, for the kill tests to
// kill at any point: kill_driver COMMAND FIXTURE [ARGUMENTS...]. The fixture holds the bot root
// (bots), the template (bot_data), the cave library (caves) and the tool's data folder (data);
// XDG_DATA_HOME names the trash's. "recover" does what the next start does.
#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "bots/bot_store.h"
#include "cave_manager/cave_library.h"
#include "platform/folder.h"
#include "platform/path_text.h"
#include "records/ledger.h"
#ifdef _WIN32
#include "windows_kill_hooks.h"
#endif

using namespace morvane;
namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
#ifdef _WIN32
    testing::install_kill_hooks();
#endif
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kill_driver COMMAND FIXTURE [ARGUMENTS...]\n");
        return 2;
    }
    if (qEnvironmentVariableIsSet("MORVANE_WRITER_FALLBACKS")) {
        platform::refuse_exchange();
    }
    const std::string command = argv[1];
    const fs::path fixture = argv[2];
    std::vector<QString> arguments;
    for (int i = 3; i < argc; ++i) {
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    }
    auto ledger = std::make_shared<records::Ledger>(fixture / "data");
    const bots::BotStore store(
        fixture / "bots", fixture / "bot_data", [](const fs::path&) {}, platform::Trash::for_user(),
        ledger);
    const cave_manager::CaveSnapshot caves = cave_manager::take_snapshot(fixture / "caves");
    std::vector<fs::path> names;
    for (const QString& argument : arguments) {
        names.push_back(platform::to_path(argument));
    }
    const auto yes = [](const std::vector<fs::path>&) { return true; };
    if (command == "recover") {
        store.lifecycle.recover();
        store.lifecycle.tidy_leftovers();
    } else if (command == "create") {
        store.lifecycle.create(arguments.at(0));
    } else if (command == "duplicate") {
        store.lifecycle.duplicate(names.at(0), arguments.at(1));
    } else if (command == "update") {
        store.updates.apply(store.updates.plan(names, caves));
    } else if (command == "undo") {
        store.undo.undo_newest();
    } else if (command == "cave") {
        std::vector<cave_manager::BotTarget> targets;
        for (std::size_t i = 1; i < names.size(); ++i) {
            targets.push_back({cave_manager::target_folder(store.root.folder_of(names[i])), {}});
        }
        const std::optional<platform::Trash> trash = platform::Trash::for_user();
        cave_manager::ToggleOptions options;
        options.trash = trash ? &*trash : nullptr;
        cave_manager::toggle_in_bots(targets, caves, arguments.at(0), ledger.get(), options);
    } else if (command == "delete-undo") {
        const bots::Removal removal = store.lifecycle.remove(names, yes);
        store.lifecycle.restore(removal.deleted);
    } else if (command == "import") {
        archive::UnpackResult unpacked = store.sharing.unpack(platform::to_path(arguments.at(0)));
        if (unpacked.unpacked) {
            store.sharing.place(*unpacked.unpacked, 0, arguments.at(1));
        }
    } else if (command == "export") {
        store.sharing.export_bots({names.begin() + 1, names.end()},
                                  platform::to_path(arguments.at(0)));
    } else {
        std::fprintf(stderr, "unknown command %s\n", command.c_str());
        return 2;
    }
    return 0;
}
