// Times the operations a user waits for on a large bot root: listing, creating a bot from a
// large template, deleting it, taking the cave snapshot and toggling a category. Run by hand:
//   build/bench/bench_store [bots] [template files]
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "bots/bot_store.h"
#include "cave_manager/cave_library.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The repeats are timed as one span and divided by their count, so what is printed is a mean: four
// calls taking 10 ms together give 2.5 ms. The index handed to `work` lets a case use a new name
// on each call.
template <typename Work>
void measure(const char* what, int repeats, Work&& work) {
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i) {
        work(i);
    }
    const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
    std::cout << what << ": " << spent.count() / repeats << " ms" << std::endl;
}

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

}  // namespace

int main(int argc, char* argv[]) {
    // atoi gives 0 for text that is not a number, which leaves that part of the fixture empty.
    const int bots = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int template_files = argc > 2 ? std::atoi(argv[2]) : 2000;
    QTemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString());
    const fs::path bot_root = root / "bot";
    for (int i = 0; i < bots; ++i) {
        fs::create_directories(bot_root / ("bot" + std::to_string(i)));
    }
    // Twenty folders share the files: number 45 becomes bot_data/folder5/f45, 2 KiB long.
    for (int i = 0; i < template_files; ++i) {
        write(root / "bot_data" / ("folder" + std::to_string(i % 20)) / ("f" + std::to_string(i)),
              std::string(2048, 'x'));
    }
    const morvane::bots::BotStore store(bot_root, root / "bot_data", [](const fs::path&) {});

    std::cout << bots << " bots, template of " << template_files << " files" << std::endl;
    measure("listing", 10, [&](int) { store.list_labels(); });
    measure("creating from the template", 3, [&](int i) { store.create(QString("new%1").arg(i)); });
    // Relies on the case above and on its count of three: new0, new1 and new2 exist because it
    // made them, and each repeat deletes one.
    measure("deleting one created bot", 3, [&](int i) { store.remove({"new" + std::to_string(i)}); });

    for (int i = 0; i < 12; ++i) {
        write(root / "caves/caves do 5 ao 140rr" / ("hunt" + std::to_string(i) + ".cfg"), "goto");
    }
    const fs::path target = bot_root / "bot0/cavebot_configs";
    // Kept outside the lambda because the toggles further down work from the snapshot that the
    // last repeat stored here.
    morvane::caves::CaveSnapshot snapshot;
    measure("cave snapshot", 10,
            [&](int) { snapshot = morvane::caves::take_snapshot(root / "caves"); });
    measure("cave toggle (12 files)", 10,
            [&](int) { morvane::caves::toggle_category(target, snapshot, "caves do 5 ao 140rr"); });
    return 0;
}
