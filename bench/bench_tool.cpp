// Measures what a user waits for against its floor, in one run, interleaved (tool, floor, tool,
// floor ...): creating, duplicating and deleting a bot, updating bots from a changed template,
// listing and laying out large bot roots, cave toggles, and start-up to the first frame. Prints
// one table and writes it as CSV; checks nothing.
//   bench_tool --program EXE --floor-window EXE --stage DIR [--rounds N] [--csv FILE]
//              [--only create|update|undo|hash|list|caves|cave-window|start]
// Start-up cases need an X display (scripts/bench starts Xvfb).
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bot_list/bot_list_view.h"
#include "bots/bot_store.h"
#include "cave_manager/cave_library.h"
#include "cave_window/cave_window.h"
#include "content_hash.h"
#include "platform/folder.h"
#include "platform/path_text.h"
#include "widgets/folder_watch.h"

// POSIX leaves it to the program to declare this. spawn() copies the list to build a child's
// environment.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A double over std::milli keeps the fraction, which matters for cases that take less than a
// millisecond. The clock is a steady one, so setting the system time during a run does not disturb
// a result.
double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Gives wall-clock time, so waiting for a disk or for a child process counts; cpu_ms() is there
// for the cases where it must not. A value that `work` returns is dropped.
template <typename Work>
double timed(Work&& work) {
    const auto start = Clock::now();
    work();
    return since(start);
}

// The list comes by value, so sorting it leaves the caller's rounds in order, which Table::ratios
// needs to pair them. {4, 1, 3} gives 3, {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and an empty list
// gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

pid_t spawn(const std::vector<std::string>& args, const std::string& directory = {},
            const std::vector<std::string>& extra_environment = {}) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment(extra_environment);
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const std::string previous = fs::current_path();
    if (!directory.empty()) {
        fs::current_path(directory);
    }
    // What the floors print (a checksum) is no part of the table.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    fs::current_path(previous);
    if (failed != 0) {
        // Never a pid the caller could signal: kill(-1) reaches every process there is.
        std::cerr << "could not start " << args[0] << ": " << std::strerror(failed) << '\n';
        std::exit(2);
    }
    return pid;
}

// The process's CPU time (every thread's) in milliseconds.
double cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // 2 s and 500,000 ns give 2,000 + 0.5 = 2,000.5 ms. Time spent asleep or waiting adds nothing,
    // and neither does the work of child processes.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// This process's memory, from /proc: the resident set now, and its peak since the last reset.
double status_mib(const char* field) {
    // `field` has to include its colon, as in "VmRSS:", since it is matched at the start of a line
    // and cut off by its length. stod skips the blanks and stops before the unit: "VmRSS:  51200
    // kB" gives 51200 / 1024 = 50 MiB. A field that is not found gives 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(std::strlen(field))) / 1024.0;
        }
    }
    return 0;
}
// Writing 5 makes the kernel lower VmHWM to the present resident set. Without it the peak of an
// earlier, larger case would still stand and hide that of the case being measured.
void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Keeps the event loop going for `ms`, for what a window does after a command (its watches).
// Waits in the event loop itself: a loop polling for events would count its own polling as the
// tool's CPU (about 50 ms of it over a settle).
void process_events_for(int ms) {
    // The loop is the receiver of the timer, so the shot ends this loop alone and not one that may
    // be running around it.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The clock runs from before the spawn until the child has ended, so a floor measured this way
// includes starting a process. The floors written in C below run inside this process and do not
// carry that cost.
double run(const std::vector<std::string>& args) {
    return timed([&] {
        const pid_t pid = spawn(args);
        int status = 0;
        ::waitpid(pid, &status, 0);
    });
}

// ---- the floors written out plainly in C ----

// The bytes, permission bits and times of the open `in` into the open `out`.
void c_fill(int in, int out) {
    // Taken before the first read, because reading may move the access time and the copy is to get
    // the one the source had.
    struct stat file {};
    ::fstat(in, &file);
    // Reads up to 64 KiB a call and writes just the `got` bytes of it, so the uncleared rest of
    // the buffer never reaches the file. The loop ends at 0, the end of the file, and at -1, a
    // failed read.
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) {
        if (::write(out, buffer, static_cast<size_t>(got)) != got) {
            break;
        }
    }
    ::fchmod(out, file.st_mode & 07777);
    // The times come last since a later write would set the modification time to now. The mode is
    // set with fchmod because the one given to open is narrowed by the umask; 07777 keeps the
    // permission bits and drops the file type stored beside them.
    const timespec times[2] = {file.st_atim, file.st_mtim};
    ::futimens(out, times);
}

// O_EXCL makes the open fail if the target exists, so callers have to clear away one round's
// copies before the next. The mode 0600 holds just until c_fill puts the source's own bits in
// place.
void c_copy_file(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    c_fill(in, out);
    ::close(out);
    ::close(in);
}

// As c_copy_file, written as a file without a name and linked in once whole (Linux's O_TMPFILE).
void c_copy_file_unnamed(const std::string& source, const std::string& folder,
                         const std::string& name) {
    // The data goes into a file that has no name yet, and the name appears after c_fill is done,
    // so a reader of the folder finds the whole file or none. As with O_EXCL, a name that is
    // already taken makes the link fail and is not replaced.
    const int in = ::open(source.c_str(), O_RDONLY);
    const int at = ::open(folder.c_str(), O_DIRECTORY);
    const int out = ::openat(at, ".", O_TMPFILE | O_WRONLY, 0600);
    c_fill(in, out);
    // An open file can be linked through its entry in /proc, which AT_SYMLINK_FOLLOW resolves to
    // the file itself. Linking straight from the descriptor would need a privilege that an
    // ordinary user lacks.
    const std::string self = "/proc/self/fd/" + std::to_string(out);
    ::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW);
    ::close(out);
    ::close(at);
    ::close(in);
}

// Goes depth first. The new folder starts with mode 0700 so that it can be filled even where the
// source folder is read-only. Its own mode and times are set after the last entry, because adding
// entries moves a folder's modification time. The lstat comes before the listing for the same
// reason as the fstat in c_fill: reading may move the access time.
void c_copy_tree(const std::string& from, const std::string& to) {
    struct stat info {};
    ::lstat(from.c_str(), &info);
    ::mkdir(to.c_str(), 0700);
    DIR* dir = ::opendir(from.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::string source = from + "/" + entry->d_name;
        const std::string target = to + "/" + entry->d_name;
        // d_type spares a stat for each entry, on a file system that fills it in. What is not a
        // folder is copied as a file, which suits the templates, made of folders and regular
        // files.
        if (entry->d_type == DT_DIR) {
            c_copy_tree(source, target);
        } else {
            c_copy_file(source, target);
        }
    }
    ::closedir(dir);
    ::chmod(to.c_str(), info.st_mode & 07777);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
}

// The flush the tool makes at the end of a command (and before a new bot takes its name): what
// was written to the file system holding `path` is on the disk once it returns.
void c_flush(const std::string& path) {
    const int at = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(at);
    ::close(at);
}

double flush_ms(const fs::path& path) {
    return timed([&] { c_flush(path.string()); });
}

// readdir, a case-blind sort with each key made once, and the labels.
std::vector<std::string> c_list(const std::string& root) {
    // The sort goes by `key`, the lower-cased name, while the label shows `name` as it stands on
    // disk. Storing the key means a name is lowered once and not at each comparison.
    struct Entry {
        std::string key, name;
        bool folder;
    };
    std::vector<Entry> entries;
    DIR* dir = ::opendir(root.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        // Leaves out "." and ".." by looking at the characters: a name such as ".git" or "..x" has
        // something else in second or third place and stays in.
        if (entry->d_name[0] == '.' &&
            (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0))) {
            continue;
        }
        std::string key = entry->d_name;
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        entries.push_back({std::move(key), entry->d_name, entry->d_type == DT_DIR});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::vector<std::string> labels;
    // The number is the place among all entries, files included, though files get no label. With
    // folders a and c and a file b between them, the labels are "0 - a" and "2 - c".
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].folder) {
            labels.push_back(std::to_string(i) + " - " + entries[i].name);
        }
    }
    return labels;
}

// ---- fixtures ----

// "<prefix><n>": built by appending, which GCC's -Wrestrict does not misread.
std::string numbered(const char* prefix, long n) {
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

// Makes the parent folders and replaces a file that exists, which the update cases use to change a
// template. The letters come from the caller's generator, which moves on with each one, so a fixed
// seed and the same sequence of sizes give the same tree on each run.
void write_file(const fs::path& path, std::size_t size, std::mt19937& random) {
    fs::create_directories(path.parent_path());
    std::string content(size, '\0');
    for (char& c : content) {
        c = static_cast<char>('a' + random() % 26);
    }
    std::ofstream(path, std::ios::binary) << content;
}

// 2,000 files of varied sizes in nested folders, about 50 MiB in all.
void make_large_template(const fs::path& root) {
    std::mt19937 random(7);
    const std::size_t total = 50u << 20;
    for (int i = 0; i < 2000; ++i) {
        // The first 20 files get 52,428,800 / 40 = 1,310,720 bytes as their size, the other 1,980
        // get 26,214,400 / 1,980 = 13,239 once or twice. What is written then varies between half
        // of that size and about the whole.
        const std::size_t size = i < 20 ? total / 40 : (total / 2) / 1980 * (1 + random() % 2);
        // 25 and 4 share no factor, so the two remainders run through 25 x 4 = 100 folders with 20
        // files in each. File 30 becomes d5/s2/f30.dat.
        write_file(
            root / numbered("d", i % 25) / numbered("s", i % 4) / (numbered("f", i) + ".dat"),
            size / 2 + random() % (size / 2 + 1), random);
    }
}

// As a publisher ships a template: its files written well before anything reads them.
void age_files(const fs::path& root) {
    // An hour back is set on the files alone; folders keep their times. This moves the
    // modification time, while the change time that the kernel keeps cannot be set and becomes the
    // moment of this call.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            fs::last_write_time(entry.path(), long_ago);
        }
    }
}

// 2,000 files of 2 KiB in nested folders: the 2,000-file template at a size a thousand bots fit.
void make_medium_template(const fs::path& root) {
    // 2,000 x 2,048 bytes are 4,096,000, which the case names give as 4 MiB. The folder layout and
    // the numbering are those of the large template, so update_case can pick the files to change
    // in the same way from both.
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        write_file(
            root / numbered("d", i % 25) / numbered("s", i % 4) / (numbered("f", i) + ".lua"), 2048,
            random);
    }
}

// 20,000 files of 200 bytes come to 4 MB, in 100 folders of 200 files. Here the work per file
// weighs more than the bytes.
void make_small_template(const fs::path& root) {
    std::mt19937 random(9);
    for (int i = 0; i < 20000; ++i) {
        write_file(root / numbered("d", i % 100) / numbered("f", i), 200, random);
    }
}

// Empty folders are enough, as listing is about names. The capital B gives the lower-casing in
// c_list something to do.
void make_bot_root(const fs::path& root, int bots) {
    fs::create_directories(root);
    for (int i = 0; i < bots; ++i) {
        ::mkdir((root / ("Bot " + std::to_string(i))).c_str(), 0755);
    }
}

// The 20 files of a template a release changes.
std::vector<fs::path> files_to_change(const fs::path& source) {
    std::vector<fs::path> changed;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (entry.is_regular_file() && changed.size() < 20 &&
            entry.path().filename().string() >= "f100") {
            changed.push_back(entry.path());
        }
    }
    return changed;
}

// With the seed fixed at 3 and one size for all files, hunt0 to hunt11 are the same bytes in the
// category of 12 as in that of 1,000.
void make_category(const fs::path& folder, int files) {
    std::mt19937 random(3);
    for (int i = 0; i < files; ++i) {
        write_file(folder / ("hunt" + std::to_string(i) + ".cfg"), 1500, random);
    }
}

// ---- the table ----

struct Row {
    std::string name, floor;
    std::vector<double> tool_ms, floor_ms;
    double load = 0;  // the machine's load average over the last minute, once the row was run
};

// The first figure of /proc/loadavg: how busy the machine was while a row ran.
double load_average() {
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

class Table {
public:
    void add(Row row) {
        row.load = load_average();
        print(row);
        rows_.push_back(std::move(row));
    }
    void write_csv(const std::string& file) const {
        std::ofstream out(file);
        out << "case,floor,tool_median_ms,floor_median_ms,ratio,ratio_min,ratio_max,rounds,"
               "load_1min\n";
        for (const Row& row : rows_) {
            const Ratios r = ratios(row);
            out << '"' << row.name << "\",\"" << row.floor << "\"," << median(row.tool_ms) << ','
                << median(row.floor_ms) << ',' << r.median << ',' << r.min << ',' << r.max << ','
                << row.tool_ms.size() << ',' << row.load << '\n';
        }
    }

private:
    struct Ratios {
        double median, min, max;
    };
    // `median` is the ratio of the two medians, while `min` and `max` come from the ratios within
    // single rounds. Tool {10, 40, 20} against floor {10, 20, 5} has medians 20 and 10, so 2; the
    // rounds give 1, 2 and 4, so the range is 1 to 4.
    static Ratios ratios(const Row& row) {
        std::vector<double> each;
        for (std::size_t i = 0; i < row.tool_ms.size() && i < row.floor_ms.size(); ++i) {
            // A floor can be 0 in the memory rows, when a peak did not rise above its start. The
            // ratio is then shown as 0 and not as infinity.
            each.push_back(row.floor_ms[i] > 0 ? row.tool_ms[i] / row.floor_ms[i] : 0);
        }
        const double floor = median(row.floor_ms);
        return {floor > 0 ? median(row.tool_ms) / floor : 0,
                each.empty() ? 0 : *std::min_element(each.begin(), each.end()),
                each.empty() ? 0 : *std::max_element(each.begin(), each.end())};
    }
    static void print(const Row& row) {
        const Ratios r = ratios(row);
        // The column widths 44, 34, 10, 10 and 8 are those of the heading that main prints, so a
        // change here has to be made there too. setw lasts for one field and is repeated; fixed
        // and the precision stay set on std::cout.
        std::cout << std::left << std::setw(44) << row.name << std::setw(34) << row.floor
                  << std::right << std::fixed << std::setprecision(2) << std::setw(10)
                  << median(row.tool_ms) << std::setw(10) << median(row.floor_ms) << std::setw(8)
                  << r.median << "  (" << r.min << "–" << r.max << ")" << std::endl;
    }
    std::vector<Row> rows_;
};

// Runs `tool` and `floor` alternately, each after its own untimed `prepare`.
Row interleave(const std::string& name, const std::string& floor_name, int rounds,
               const std::function<double()>& tool, const std::function<double()>& floor) {
    // Alternating lets a slow drift of the machine, such as a warming cache or a changing clock
    // rate, reach both columns alike. What is stored is the number each function returns and not
    // the length of its call, which is how the cases prepare and clean up outside the time.
    Row row{name, floor_name, {}, {}};
    for (int i = 0; i < rounds; ++i) {
        row.tool_ms.push_back(tool());
        row.floor_ms.push_back(floor());
    }
    return row;
}

// ---- start-up: process start to the first damage on the screen, and VmHWM 300 ms later ----

class DamageWatch {
public:
    // xcb_connect returns an object even when no display could be reached, so the failure has to
    // be asked for, and the destructor can disconnect in either case. Each early return leaves
    // usable_ false.
    DamageWatch() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || !damage->present) {
            return;
        }
        // A client has to agree on a version with the server before it uses DAMAGE, and waiting
        // for the reply settles that before the first measurement. The reply is memory from
        // malloc, hence free.
        xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
            connection_, xcb_damage_query_version(connection_, 1, 1), nullptr);
        free(version);
        // The server gives an extension its event numbers at run time. measure() recognises a
        // damage event as this base plus XCB_DAMAGE_NOTIFY.
        first_event_ = damage->first_event;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        usable_ = true;
    }
    ~DamageWatch() { xcb_disconnect(connection_); }
    // When false, measure() must not be called: root_ and first_event_ are still 0 and stand for
    // no real window or event.
    bool usable() const { return usable_; }

    struct Start {
        // -1 when nothing was drawn within ten seconds.
        double first_frame_ms;
        double peak_mib;
    };
    // Watches the windows made after the start (children of the root) and takes the first
    // damage on any of them: the first frame the program draws.
    Start measure(const std::vector<std::string>& args, const std::string& directory,
                  const std::vector<std::string>& environment) {
        // Asking the root for substructure events makes the server report each new top-level
        // window. The mask is set before the program starts, as a window made earlier would go
        // unnoticed.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        // Events still queued from an earlier program are thrown away, so that its windows or its
        // damage are not taken for those of the one about to start.
        while (xcb_generic_event_t* stale = xcb_poll_for_event(connection_)) {
            free(stale);
        }
        std::vector<xcb_damage_damage_t> damages;
        // The clock starts ahead of the spawn, so loading the program and connecting to the
        // display are part of the time to the first frame.
        const auto start = Clock::now();
        const pid_t pid = spawn(args, directory, environment);
        double first = -1;
        while (first < 0 && since(start) < 10'000) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            // The queue is polled because a blocking wait would not end for a program that draws
            // nothing, and the limit of ten seconds would have no effect. The pause of 100 µs
            // keeps the loop from taking a whole processor away from the program being measured.
            if (event == nullptr) {
                ::usleep(100);
                continue;
            }
            // The top bit marks an event that another client sent and is no part of its type.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                const xcb_damage_damage_t damage = xcb_generate_id(connection_);
                // The report level asks for one event when the damaged area of the window stops
                // being empty, not one for each drawing. The area is never emptied here, so a
                // window reports once, which is enough to find the first frame.
                xcb_damage_create(connection_, damage, created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                // Requests wait in a local buffer, and polling for events does not send them.
                // Unsent, the watch would not exist yet when the window draws.
                xcb_flush(connection_);
                damages.push_back(damage);
            } else if (type == first_event_ + XCB_DAMAGE_NOTIFY) {
                first = since(start);
            }
            free(event);
        }
        ::usleep(300'000);
        // The peak has to be read while the process still runs: once it has ended, its status file
        // no longer has the memory fields, even before waitpid collects it.
        const double peak = peak_mib(pid);
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A window may have gone with its program and taken its damage object along. An error the
        // server sends for that comes through the event queue, where it is neither a new window
        // nor damage, and is passed over.
        for (const xcb_damage_damage_t damage : damages) {
            xcb_damage_destroy(connection_, damage);
        }
        // An empty mask stops the reports about new windows until the next measurement, so none
        // pile up in between.
        const uint32_t none = 0;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
        xcb_flush(connection_);
        return {first, peak};
    }

private:
    // Reads the same format as status_mib, but for another process; 6 is the length of "VmHWM:". A
    // process without a readable status file gives 0.
    static double peak_mib(pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::stod(line.substr(6)) / 1024.0;
            }
        }
        return 0;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    uint8_t first_event_ = 0;
    bool usable_ = false;
};

// Looks at one argument after another, not at pairs, and the first match wins. A name that stands
// last has no value after it; the bound i + 1 < argc passes it over, and the fallback is returned.
std::string option(int argc, char* argv[], const std::string& name, const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == name) {
            return argv[i + 1];
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string program = option(argc, argv, "--program", "");
    const std::string floor_window = option(argc, argv, "--floor-window", "");
    const std::string stage = option(argc, argv, "--stage", "");
    const int rounds = std::max(1, std::stoi(option(argc, argv, "--rounds", "10")));
    const std::string csv = option(argc, argv, "--csv", "bench-results.csv");
    // --only create|update|undo|merge|share|hash|list|caves|cave-window|start runs one group.
    const std::string only = option(argc, argv, "--only", "");
    const auto wanted = [&only](const char* group) { return only.empty() || only == group; };

    // The list is laid out in a real widget, offscreen; start-up uses the display itself.
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QTemporaryDir dir;
    const fs::path work = fs::path(dir.path().toStdString());
    std::cout << "Preparing fixtures in " << work << " ..." << std::endl;
    // Each fixture only for the groups that use it.
    if (wanted("create") || wanted("update") || wanted("merge") || wanted("share")) {
        make_large_template(work / "large");
        age_files(work / "large");
    }
    if (wanted("update") || wanted("undo")) {
        make_medium_template(work / "medium");
        age_files(work / "medium");
    }
    if (wanted("create")) {
        make_small_template(work / "small");
        age_files(work / "small");
    }
    // What the tool keeps about the bots it writes, as on a user's machine.
    const auto ledger = std::make_shared<morvane::records::Ledger>(work / "tool-data");
    for (const int bots : wanted("list") || wanted("start") ? std::vector<int>{1000, 10000, 100000}
                                                            : std::vector<int>{}) {
        make_bot_root(work / ("roots/" + std::to_string(bots)), bots);
    }
    make_category(work / "caves/caves de 12", 12);
    make_category(work / "caves/caves de 1000", 1000);
    age_files(work / "caves");

    Table table;
    std::cout << std::left << std::setw(44) << "case" << std::setw(34) << "floor" << std::right
              << std::setw(10) << "tool ms" << std::setw(10) << "floor ms" << std::setw(8)
              << "ratio"
              << "  (min–max)" << std::endl;

    // Creating a bot, against cp -a and a plain C tree copy.
    const fs::path bots = work / "bots";
    fs::create_directories(bots);
    using Templates = std::vector<std::pair<std::string, fs::path>>;
    const Templates templates = {{"2,000 files, 50 MiB", work / "large"},
                                 {"20,000 small files", work / "small"}};
    for (const auto& named_template : wanted("create") ? templates : Templates{}) {
        // Named, not bound: clang before 16 cannot capture a structured binding in a lambda.
        const std::string& label = named_template.first;
        const fs::path& source = named_template.second;
        const morvane::bots::BotStore store(
            bots, source, [](const fs::path&) {}, std::nullopt, ledger);
        // Once: the template's hashes, which every later creation reuses.
        store.lifecycle.create("warm-up");
        store.lifecycle.remove({"warm-up"}, [](const auto&) { return true; });
        int n = 0;
        const auto tool = [&] {
            const std::string name = "t" + std::to_string(n++);
            const double ms = timed([&] { store.lifecycle.create(QString::fromStdString(name)); });
            store.lifecycle.remove({name}, [](const auto&) { return true; });
            return ms;
        };
        const auto with_cleanup = [&](auto&& copy) {
            return [&, copy] {
                const fs::path target = bots / ("f" + std::to_string(n++));
                const double ms = copy(target);
                fs::remove_all(target);
                return ms;
            };
        };
        // Each floor flushes once, as the tool does before the bot takes its name.
        table.add(interleave(
            "create a bot, " + label, "cp -a, then syncfs", rounds, tool,
            with_cleanup([&](const fs::path& target) {
                return run({"cp", "-a", source.string(), target.string()}) + flush_ms(bots);
            })));
        table.add(interleave("create a bot, " + label, "plain C tree copy, then syncfs", rounds,
                             tool, with_cleanup([&](const fs::path& target) {
                                 return timed([&] {
                                     c_copy_tree(source, target);
                                     c_flush(bots);
                                 });
                             })));
        const auto copy_of_source = [&](const std::string& name) {
            run({"cp", "-a", source.string(), (bots / name).string()});
            return bots / name;
        };
        if (source == work / "large") {
            // Nothing known of the template yet: every file is read as it is copied.
            int cold = 0;
            table.add(interleave(
                "create a bot, template hashes not known, " + label, "cp -a, then syncfs", rounds,
                [&] {
                    const auto fresh = std::make_shared<morvane::records::Ledger>(
                        work / numbered("cold-ledger-", cold++));
                    const morvane::bots::BotStore cold_store(
                        bots, source, [](const fs::path&) {}, std::nullopt, fresh);
                    const std::string name = "c" + std::to_string(n++);
                    const double ms =
                        timed([&] { cold_store.lifecycle.create(QString::fromStdString(name)); });
                    cold_store.lifecycle.remove({name}, [](const auto&) { return true; });
                    return ms;
                },
                with_cleanup([&](const fs::path& target) {
                    return run({"cp", "-a", source.string(), target.string()}) + flush_ms(bots);
                })));
            store.lifecycle.create("tuned");
            table.add(interleave(
                "duplicate a bot, " + label, "cp -a, then syncfs", rounds,
                [&] {
                    const std::string name = "d" + std::to_string(n++);
                    const double ms = timed(
                        [&] { store.lifecycle.duplicate("tuned", QString::fromStdString(name)); });
                    store.lifecycle.remove({name}, [](const auto&) { return true; });
                    return ms;
                },
                with_cleanup([&](const fs::path& target) {
                    return run({"cp", "-a", (bots / "tuned").string(), target.string()}) +
                           flush_ms(bots);
                })));
            store.lifecycle.remove({"tuned"}, [](const auto&) { return true; });
        }
        table.add(interleave(
            "delete a bot, " + label, "rm -rf, then syncfs", rounds,
            [&] {
                copy_of_source("gone");
                return timed(
                    [&] { store.lifecycle.remove({"gone"}, [](const auto&) { return true; }); });
            },
            [&] {
                return run({"rm", "-rf", copy_of_source("gone").string()}) + flush_ms(bots);
            }));
    }

    // Updating bots made from a 2,000-file template after 20 of its files changed, against rsync
    // of the same template into as many other copies: each round changes the 20 files anew, so
    // that both sides have them to write. With records (bots the tool made) and without (bots
    // copied by hand); the peak memory beyond the process's resident set before the update.
    if (wanted("update")) {
        const morvane::cave_manager::CaveSnapshot no_caves;
        const auto update_case = [&](const std::string& label, const fs::path& source, int count,
                                     bool recorded, int case_rounds) {
            const fs::path tool_root = work / "update/tool";
            const fs::path rsync_root = work / "update/rsync";
            const auto case_ledger =
                std::make_shared<morvane::records::Ledger>(work / "update/data");
            const morvane::bots::BotStore store(
                tool_root, source, [](const fs::path&) {}, std::nullopt, case_ledger);
            std::vector<fs::path> names;
            std::cout << "Preparing " << 2 * count << " bots for: " << label << " ..." << std::endl;
            fs::create_directories(tool_root);
            fs::create_directories(rsync_root);
            for (int i = 0; i < count; ++i) {
                names.emplace_back(numbered("bot ", i));
                if (recorded) {
                    store.lifecycle.create(QString::fromStdString(names.back().string()));
                } else {
                    run({"cp", "-a", source.string(), (tool_root / names.back()).string()});
                }
                run({"cp", "-a", source.string(), (rsync_root / names.back()).string()});
            }
            if (recorded) {
                // A fresh copy's change time is too new to vouch for it: the first update, once
                // it is settled, records every file under a stamp that does.
                ::usleep(2'100'000);
                store.updates.apply(store.updates.plan(names, no_caves));
            }
            const std::vector<fs::path> changed = files_to_change(source);
            std::mt19937 random(11);
            Row time{label, "rsync -a --checksum, then syncfs", {}, {}};
            std::vector<double> memory;
            for (int i = 0; i < case_rounds; ++i) {
                for (const fs::path& file : changed) {
                    write_file(file, 2000 + static_cast<std::size_t>(random() % 100), random);
                }
                if (!recorded) {
                    for (const fs::path& name : names) {
                        case_ledger->bots.forget(tool_root / name);
                    }
                }
                reset_peak_memory();
                const double before = status_mib("VmRSS:");
                time.tool_ms.push_back(
                    timed([&] { store.updates.apply(store.updates.plan(names, no_caves)); }));
                memory.push_back(status_mib("VmHWM:") - before);
                time.floor_ms.push_back(timed([&] {
                    for (const fs::path& name : names) {
                        run({"rsync", "-a", "--checksum", source.string() + "/",
                             (rsync_root / name).string() + "/"});
                    }
                    c_flush(rsync_root);
                }));
            }
            table.add(time);
            fs::remove_all(work / "update");
            age_files(source);
            return memory;
        };
        update_case("update 10 bots, 50 MiB, 20 of 2,000 files changed", work / "large", 10, true,
                    rounds);
        update_case("update 100 bots, 50 MiB, 20 of 2,000 files changed", work / "large", 100, true,
                    rounds);
        update_case("update 10 bots, 50 MiB, no record", work / "large", 10, false, rounds);
        const std::vector<double> at_10 = update_case(
            "update 10 bots, 4 MiB, 20 of 2,000 files changed", work / "medium", 10, true, rounds);
        const std::vector<double> at_100 =
            update_case("update 100 bots, 4 MiB, 20 of 2,000 files changed", work / "medium", 100,
                        true, rounds);
        const int few = std::min(rounds, 3);
        const std::vector<double> at_1000 =
            update_case("update 1,000 bots, 4 MiB, 20 of 2,000 files changed", work / "medium",
                        1000, true, few);
        const std::vector<double> floor(at_10.begin(), at_10.begin() + few);
        table.add({"update 100 bots, peak memory beyond the start (MiB as ms)", "the same, 10 bots",
                   at_100, at_10});
        table.add({"update 1,000 bots, peak memory beyond the start (MiB as ms)",
                   "the same, 10 bots", at_1000, floor});
    }

    // What the undo costs: each command with its undo recorded against the same command on the
    // same bots recording nothing, and the undo of an update of 100 bots against the update.
    if (wanted("undo")) {
        const morvane::cave_manager::CaveSnapshot no_caves;
        const fs::path source = work / "medium";
        struct Side {
            fs::path root;
            std::shared_ptr<morvane::records::Ledger> ledger;
            morvane::bots::BotStore store;
        };
        const auto side = [&](const char* name, std::size_t undo_entries) {
            const fs::path root = work / "undo" / name / "bots";
            auto side_ledger = std::make_shared<morvane::records::Ledger>(
                work / "undo" / name / "data", undo_entries);
            fs::create_directories(root);
            return Side{root, side_ledger,
                        morvane::bots::BotStore(
                            root, source, [](const fs::path&) {}, std::nullopt, side_ledger)};
        };
        Side recording = side("recording", morvane::records::kMostUndoEntries);
        Side plain = side("plain", 0);
        std::vector<fs::path> names;
        std::cout << "Preparing 200 bots for: the undo ..." << std::endl;
        for (int i = 0; i < 100; ++i) {
            names.emplace_back(numbered("bot ", i));
            for (const Side* each : {&recording, &plain}) {
                each->store.lifecycle.create(QString::fromStdString(names.back().string()));
            }
        }
        ::usleep(2'100'000);
        for (const Side* each : {&recording, &plain}) {
            each->store.updates.apply(each->store.updates.plan(names, no_caves));
        }
        const std::vector<fs::path> changed = files_to_change(source);
        std::mt19937 random(13);
        Row recorded{"update 100 bots, 20 of 2,000 files changed, its undo recorded",
                     "the same, nothing recorded",
                     {},
                     {}};
        Row undone{"undo of that update of 100 bots", "the update itself", {}, {}};
        for (int i = 0; i < rounds; ++i) {
            for (const fs::path& file : changed) {
                write_file(file, 2000 + static_cast<std::size_t>(random() % 100), random);
            }
            const auto update = [&](const Side& each) {
                return timed(
                    [&] { each.store.updates.apply(each.store.updates.plan(names, no_caves)); });
            };
            recorded.tool_ms.push_back(update(recording));
            recorded.floor_ms.push_back(update(plain));
            undone.floor_ms.push_back(recorded.tool_ms.back());
            undone.tool_ms.push_back(timed([&] { recording.store.undo.undo_newest(); }));
        }
        table.add(recorded);
        table.add(undone);
        // A cave category of 12 files switched on, then off, in the 100 bots at once.
        const morvane::cave_manager::CaveSnapshot snapshot =
            morvane::cave_manager::take_snapshot(work / "caves");
        const auto toggle = [&](const Side& each) {
            std::vector<morvane::cave_manager::BotTarget> targets;
            for (const fs::path& name : names) {
                targets.push_back({morvane::cave_manager::target_folder(each.root / name), {}});
            }
            return timed([&] {
                morvane::cave_manager::toggle_in_bots(targets, snapshot, "caves de 12",
                                                      each.ledger.get(), {});
            });
        };
        Row cave_on{"cave toggle on, 12 files in 100 bots, its undo recorded",
                    "the same, nothing recorded",
                    {},
                    {}};
        Row cave_off{"cave toggle off, 12 files in 100 bots, its undo recorded",
                     "the same, nothing recorded",
                     {},
                     {}};
        for (int i = 0; i < rounds; ++i) {
            cave_on.tool_ms.push_back(toggle(recording));
            cave_on.floor_ms.push_back(toggle(plain));
            cave_off.tool_ms.push_back(toggle(recording));
            cave_off.floor_ms.push_back(toggle(plain));
        }
        table.add(cave_on);
        table.add(cave_off);
        // One bot's commands, each undone (or deleted) again so that the next round finds the
        // root as this one did.
        int n = 0;
        const auto create = [&](const Side& each) {
            const QString name = QStringLiteral("novo %1").arg(n++);
            const double ms = timed([&] { each.store.lifecycle.create(name); });
            each.store.lifecycle.remove({morvane::platform::to_path(name)},
                                        [](const auto&) { return true; });
            return ms;
        };
        table.add(interleave(
            "create a bot of 2,000 files, its undo recorded", "the same, nothing recorded", rounds,
            [&] { return create(recording); }, [&] { return create(plain); }));
        const auto rename = [&](const Side& each) {
            const double ms = timed([&] { each.store.lifecycle.rename(names[0], "renamed"); });
            each.store.lifecycle.rename("renamed", QString::fromStdString(names[0].string()));
            return ms;
        };
        table.add(interleave(
            "rename a bot, its undo recorded", "the same, nothing recorded", rounds,
            [&] { return rename(recording); }, [&] { return rename(plain); }));
        fs::remove_all(work / "undo");
    }

    // Updating 100 bots of the 2,000-file template after 20 of its files changed, where the user
    // edited 10 of those in every bot (another line than the template's): the tool merges them
    // from the versions it kept, rsync only overwrites. Then the size of those versions against
    // the template's own.
    if (wanted("merge")) {
        const fs::path source = work / "merge/template";
        const fs::path tool_root = work / "merge/tool";
        const fs::path rsync_root = work / "merge/rsync";
        fs::create_directories(source.parent_path());
        run({"cp", "-a", (work / "large").string(), source.string()});
        std::vector<fs::path> changed;
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            if (entry.is_regular_file() && entry.path().filename().string() >= "f100") {
                changed.push_back(entry.path());
            }
        }
        std::sort(changed.begin(), changed.end());
        changed.resize(20);
        // 200 lines of text; the template's release changes the last, the user the first.
        const auto text = [](const std::string& first, const std::string& last) {
            std::string lines = first + "\n";
            for (int line = 2; line < 200; ++line) {
                lines += "setting_" + std::to_string(line) + " = " + std::to_string(line * 7) +
                         " -- a line of a configuration file as players keep them\n";
            }
            return lines + last + "\n";
        };
        for (const fs::path& file : changed) {
            std::ofstream(file, std::ios::binary) << text("-- shipped", "-- release 0");
        }
        age_files(source);
        const auto merge_ledger = std::make_shared<morvane::records::Ledger>(work / "merge/data");
        const morvane::bots::BotStore store(
            tool_root, source, [](const fs::path&) {}, std::nullopt, merge_ledger);
        const morvane::cave_manager::CaveSnapshot no_caves;
        std::vector<fs::path> names;
        std::cout << "Preparing 200 bots for: update with merges ..." << std::endl;
        fs::create_directories(tool_root);
        fs::create_directories(rsync_root);
        for (int i = 0; i < 100; ++i) {
            names.emplace_back(numbered("bot ", i));
            store.lifecycle.create(QString::fromStdString(names.back().string()));
            run({"cp", "-a", source.string(), (rsync_root / names.back()).string()});
        }
        ::usleep(2'100'000);
        store.updates.apply(store.updates.plan(names, no_caves));
        for (const fs::path& name : names) {
            for (std::size_t i = 0; i < 10; ++i) {
                const fs::path inside = fs::relative(changed[i], source);
                for (const fs::path& root : {tool_root, rsync_root}) {
                    std::ofstream(root / name / inside, std::ios::binary)
                        << text("-- the user's own first line", "-- release 0");
                }
            }
        }
        Row time{"update 100 bots, 20 of 2,000 files changed, 10 of them merged in every bot",
                 "rsync -a --checksum",
                 {},
                 {}};
        for (int round = 1; round <= rounds; ++round) {
            for (const fs::path& file : changed) {
                std::ofstream(file, std::ios::binary)
                    << text("-- shipped", "-- release " + std::to_string(round));
            }
            age_files(source);
            time.tool_ms.push_back(
                timed([&] { store.updates.apply(store.updates.plan(names, no_caves)); }));
            time.floor_ms.push_back(timed([&] {
                for (const fs::path& name : names) {
                    run({"rsync", "-a", "--checksum", source.string() + "/",
                         (rsync_root / name).string() + "/"});
                }
            }));
        }
        table.add(time);
        merge_ledger->prune_versions(std::chrono::seconds(0));
        const auto mib = [](const fs::path& folder) {
            std::uintmax_t bytes = 0;
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                bytes += entry.is_regular_file() ? entry.file_size() : 0;
            }
            return static_cast<double>(bytes) / (1 << 20);
        };
        table.add({"versions kept for those 100 bots (MiB as ms)",
                   "the template's size (MiB)",
                   {mib(work / "merge/data/versions")},
                   {mib(source)}});
        fs::remove_all(work / "merge");
    }

    // A 2,000-file bot exported to a zip against zip -r, the zip imported against unzip; then the
    // peak memory of importing an archive of almost 2 GiB (streamed) against one of 50 MiB.
    if (wanted("share")) {
        const fs::path root = work / "share/bots";
        const fs::path out = work / "share/out";
        fs::create_directories(root);
        fs::create_directories(out);
        run({"cp", "-a", (work / "large").string(), (root / "knight").string()});
        const morvane::bots::BotStore store(
            root, work / "large", [](const fs::path&) {}, std::nullopt, ledger);
        const fs::path zip = out / "knight.zip";
        table.add(interleave(
            "export a bot, 2,000 files, 50 MiB", "zip -r -q", rounds,
            [&] {
                fs::remove(zip);
                return timed([&] { store.sharing.export_bots({"knight"}, zip); });
            },
            [&] {
                fs::remove(out / "floor.zip");
                const pid_t pid = spawn({"zip", "-r", "-q", (out / "floor.zip").string(), "knight"},
                                        root.string());
                const auto start = Clock::now();
                int status = 0;
                ::waitpid(pid, &status, 0);
                return since(start);
            }));
        int n = 0;
        const auto import_once = [&](const fs::path& archive) {
            morvane::archive::UnpackResult unpacked = store.sharing.unpack(archive);
            const QString name = QString::fromStdString("i" + std::to_string(n++));
            if (!unpacked.unpacked || store.sharing.place(*unpacked.unpacked, 0, name).outcome !=
                                          morvane::bots::CreateOutcome::Created) {
                std::cerr << "import of " << archive << " failed" << std::endl;
                std::exit(1);
            }
        };
        table.add(interleave(
            "import that zip", "unzip -q", rounds,
            [&] {
                const double ms = timed([&] { import_once(zip); });
                fs::remove_all(root / ("i" + std::to_string(n - 1)));
                return ms;
            },
            [&] {
                const double ms =
                    run({"unzip", "-q", zip.string(), "-d", (out / "unzipped").string()});
                fs::remove_all(out / "unzipped");
                return ms;
            }));
        // Four files of 500 MiB in an uncompressed tar: 2,000 MiB read through, none kept whole.
        const fs::path big = work / "share/big";
        {
            std::mt19937 random(17);
            std::string block(1 << 20, '\0');
            for (char& c : block) {
                c = static_cast<char>(random());
            }
            for (int file = 0; file < 4; ++file) {
                fs::create_directories(big / "bot");
                std::ofstream stream(big / "bot" / ("part" + std::to_string(file)),
                                     std::ios::binary);
                for (int mib = 0; mib < 500; ++mib) {
                    stream << block;
                }
            }
        }
        run({"tar", "-C", big.string(), "-cf", (out / "big.tar").string(), "bot"});
        fs::remove_all(big);
        Row memory{"import a 2,000 MiB tar, peak memory beyond the start (MiB as ms)",
                   "the same, the 50 MiB zip",
                   {},
                   {}};
        for (int i = 0; i < std::min(rounds, 3); ++i) {
            for (const auto& [archive, into] :
                 {std::pair{out / "big.tar", &memory.tool_ms}, std::pair{zip, &memory.floor_ms}}) {
                reset_peak_memory();
                const double before = status_mib("VmRSS:");
                import_once(archive);
                into->push_back(status_mib("VmHWM:") - before);
                fs::remove_all(root / ("i" + std::to_string(n - 1)));
            }
        }
        table.add(memory);
        fs::remove_all(work / "share");
    }

    // SHA-256 of one large file, against the system's own tools reading it.
    if (wanted("hash")) {
        std::mt19937 random(13);
        write_file(work / "hash.bin", std::size_t(512) << 20, random);
        const auto tool = [&] {
            return timed([&] {
                const auto folder = morvane::platform::Folder::open(work);
                const auto in = folder->open_file("hash.bin");
                morvane::platform::hash_content(*in);
            });
        };
        const std::string file = (work / "hash.bin").string();
        table.add(interleave("SHA-256 of 512 MiB", "sha256sum", rounds, tool, [&] {
            return run({"sha256sum", file});
        }));
        table.add(interleave("SHA-256 of 512 MiB", "openssl dgst -sha256", rounds, tool, [&] {
            return run({"openssl", "dgst", "-sha256", file});
        }));
        fs::remove(work / "hash.bin");
    }

    // Listing and laying out the bot list.
    morvane::bot_list::BotListView view(nullptr);
    view.show();
    for (const int count :
         wanted("list") ? std::vector<int>{1000, 10000, 100000} : std::vector<int>{}) {
        const fs::path root = work / ("roots/" + std::to_string(count));
        const morvane::bots::BotStore store(root, work / "large", [](const fs::path&) {});
        table.add(interleave(
            "list " + std::to_string(count) + " bots (read, sort, labels)", "C readdir+sort+labels",
            rounds, [&] { return timed([&] { store.root.list(); }); },
            [&] { return timed([&] { c_list(root); }); }));
        table.add(interleave(
            "list " + std::to_string(count) + " bots, laid out", "C readdir+sort+labels", rounds,
            [&] {
                return timed([&] {
                    view.show_bots(store.root.list().bots);
                    view.list()->doItemsLayout();
                });
            },
            [&] { return timed([&] { c_list(root); }); }));
        if (count == 100000) {
            // A refresh that keeps every line selected, against one that keeps none.
            view.show_bots(store.root.list().bots);
            table.add(interleave(
                "refresh 100,000 bots, all selected", "the same, none selected", rounds,
                [&] {
                    view.select_all();
                    return timed([&] {
                        view.show_bots(store.root.list().bots,
                                       morvane::bot_list::BotListView::Selection::Kept);
                        view.list()->doItemsLayout();
                    });
                },
                [&] {
                    view.list()->clearSelection();
                    return timed([&] {
                        view.show_bots(store.root.list().bots,
                                       morvane::bot_list::BotListView::Selection::Kept);
                        view.list()->doItemsLayout();
                    });
                }));
            // A keystroke in the find field (Ctrl+F), the list narrowed and laid out, typed and
            // taken back in turn (goal: 16 ms, a frame); against the same match over the names
            // alone.
            view.list()->clearSelection();
            view.open_find();
            auto* find = view.findChild<QLineEdit*>(QStringLiteral("find_field"));
            std::vector<QString> names;
            for (int i = 0; i < count; ++i) {
                names.push_back(QStringLiteral("bot %1").arg(i));
            }
            int keystroke = 0;
            table.add(interleave(
                "find in 100,000 bots, a keystroke", "the names matched alone", rounds,
                [&] {
                    const QString typed =
                        keystroke++ % 2 == 0 ? QStringLiteral("bot 12") : QStringLiteral("bot 1");
                    return timed([&] {
                        find->setText(typed);
                        view.list()->doItemsLayout();
                    });
                },
                [&] {
                    return timed([&] {
                        int matching = 0;
                        for (const QString& name : names) {
                            matching += name.contains(QStringLiteral("bot 12")) ? 1 : 0;
                        }
                        volatile int kept = matching;
                        static_cast<void>(kept);
                    });
                }));
            find->clear();
            find->hide();
        }
    }
    view.hide();

    // Cave toggles, against cp -p and rm -f of the same files.
    for (const int files : wanted("caves") ? std::vector<int>{12, 1000} : std::vector<int>{}) {
        const fs::path library = work / "caves";
        const morvane::cave_manager::CaveSnapshot snapshot =
            morvane::cave_manager::take_snapshot(library);
        const QString category = QString::fromStdString("caves de " + std::to_string(files));
        const fs::path target = work / "target/cavebot_configs";
        fs::create_directories(target);
        std::vector<std::string> cp = {"cp", "-p"};
        std::vector<std::string> rm = {"rm", "-f"};
        for (const auto& entry : fs::directory_iterator(library / category.toStdString())) {
            cp.push_back(entry.path().string());
            rm.push_back((target / entry.path().filename()).string());
        }
        cp.push_back(target.string());
        table.add(interleave(
            "cave toggle on, " + std::to_string(files) + " files", "cp -p, then syncfs", rounds,
            [&] {
                const double ms = timed([&] {
                    morvane::cave_manager::toggle_category(target, snapshot, category,
                                                           ledger.get());
                });
                morvane::cave_manager::toggle_category(target, snapshot, category, ledger.get());
                return ms;
            },
            [&] {
                const double ms = run(cp) + flush_ms(target);
                run(rm);
                return ms;
            }));
        table.add(interleave(
            "cave toggle off, " + std::to_string(files) + " files", "rm -f, then syncfs", rounds,
            [&] {
                morvane::cave_manager::toggle_category(target, snapshot, category, ledger.get());
                return timed([&] {
                    morvane::cave_manager::toggle_category(target, snapshot, category,
                                                           ledger.get());
                });
            },
            [&] {
                // On the disk before they go, as the toggle that switched them on left them.
                run(cp);
                flush_ms(target);
                return run(rm) + flush_ms(target);
            }));
    }

    // One press in a cave window over many bots, with what its watches do once they settle, in
    // the process's CPU time, against the same files copied in this process by plain C.
    for (const int count :
         wanted("cave-window") ? std::vector<int>{10, 100, 300} : std::vector<int>{}) {
        const fs::path root = work / numbered("cave-bots/", count);
        std::vector<morvane::cave_window::CaveWindow::Bot> pressed;
        for (int i = 0; i < count; ++i) {
            const fs::path target = root / numbered("bot ", i) / "cavebot_configs";
            fs::create_directories(target);
            pressed.push_back({QString::fromStdString(numbered("bot ", i)), target, {}});
        }
        const fs::path library = work / "caves";
        const morvane::cave_manager::CaveSnapshot snapshot =
            morvane::cave_manager::take_snapshot(library);
        const QString category = QStringLiteral("caves de 12");
        QWidget host;
        host.show();
        auto window = std::make_unique<morvane::cave_window::CaveWindow>(
            host, pressed, morvane::cave_window::CaveWindow::Assets{library, {}, ledger, {}});
        window->show();
        process_events_for(200);
        const auto settle = morvane::widgets::FolderWatch::kLongestWaitMs + 300;
        const auto press = [&] {
            // The floor's copies and removals, made in the watched folders, are read first: the
            // watch's work for them is not the press's.
            process_events_for(settle);
            const double start = cpu_ms();
            window->on_toggle(category);
            process_events_for(settle);
            const double ms = cpu_ms() - start;
            window->on_toggle(category);  // off again, untimed
            process_events_for(settle);
            return ms;
        };
        const auto c_copies = [&](auto&& copy) {
            return [&, copy] {
                // With no window watching, as the press's own copy runs.
                const morvane::widgets::WatchesReleased unwatched(*window);
                const double start = cpu_ms();
                for (const auto& bot : pressed) {
                    for (const auto& entry : fs::directory_iterator(library / "caves de 12")) {
                        copy(entry.path(), bot.target);
                    }
                }
                c_flush(root);  // once, as the press flushes once for all its bots
                const double ms = cpu_ms() - start;
                for (const auto& bot : pressed) {
                    for (const auto& entry : fs::directory_iterator(bot.target)) {
                        fs::remove(entry.path());
                    }
                }
                return ms;
            };
        };
        const std::string name =
            "cave window press over " + std::to_string(count) + " bots, 12 files (CPU)";
        table.add(interleave(name, "the same files copied in C, then syncfs (CPU)", rounds, press,
                             c_copies([](const fs::path& file, const fs::path& target) {
                                 c_copy_file(file.string(), (target / file.filename()).string());
                             })));
        // The tool never leaves half a file under a cave's name: the same copy in that form.
        table.add(interleave(
            name, "the same, each through an unnamed file, then syncfs (CPU)", rounds, press,
            c_copies([](const fs::path& file, const fs::path& target) {
                c_copy_file_unnamed(file.string(), target.string(), file.filename().string());
            })));
        // What the window adds to the toggles it runs: the same toggles, records and all, with
        // no window (its watch let go).
        table.add(interleave(name, "the same toggles without the window (CPU)", rounds, press, [&] {
            const morvane::widgets::WatchesReleased unwatched(*window);
            std::vector<morvane::cave_manager::BotTarget> targets;
            for (const auto& bot : pressed) {
                targets.push_back({bot.target, {}});
            }
            const double start = cpu_ms();
            morvane::cave_manager::toggle_in_bots(targets, snapshot, category, ledger.get(), {});
            const double ms = cpu_ms() - start;
            for (const auto& bot : pressed) {
                morvane::cave_manager::toggle_category(bot.target, snapshot, category,
                                                       ledger.get());
            }
            return ms;
        }));
        window.reset();
    }

    // Start-up to the first frame, and its peak memory.
    qputenv("DISPLAY", display);
    DamageWatch screen;
    if (!wanted("start")) {
        // not asked for
    } else if (display.isEmpty() || !screen.usable() || program.empty() || floor_window.empty()) {
        std::cout << "start-up: skipped (needs DISPLAY with the DAMAGE extension, --program and "
                     "--floor-window)"
                  << std::endl;
    } else {
        const std::vector<std::string> xcb = {"QT_QPA_PLATFORM=xcb"};
        const auto start_tool = [&](const fs::path& appdata) {
            return screen.measure({program}, stage, {"APPDATA=" + appdata.string(), xcb[0]});
        };
        const auto start_floor = [&](const std::string& kind) {
            return screen.measure({floor_window, kind}, stage, xcb);
        };
        fs::create_directories(work / "appdata-0/otclientv8/morvane/bot");
        for (const char* count : {"10000", "100000"}) {
            fs::create_directories(work / ("appdata-" + std::string(count)) / "otclientv8/morvane");
            fs::rename(work / "roots" / count,
                       work / ("appdata-" + std::string(count)) / "otclientv8/morvane/bot");
        }
        // The tool over `count` bots against the floor window `floor_kind`, in turn: the first
        // frame and the peak memory, a row each.
        const auto time_and_peak = [&](const std::string& count, const std::string& floor_kind,
                                       const std::string& time_case, const std::string& peak_case) {
            Row time{time_case, "Qt window, " + floor_kind, {}, {}};
            Row peak{peak_case, "Qt window, " + floor_kind, {}, {}};
            for (int i = 0; i < rounds; ++i) {
                const DamageWatch::Start tool = start_tool(work / ("appdata-" + count));
                const DamageWatch::Start floor = start_floor(floor_kind);
                time.tool_ms.push_back(tool.first_frame_ms);
                time.floor_ms.push_back(floor.first_frame_ms);
                peak.tool_ms.push_back(tool.peak_mib);
                peak.floor_ms.push_back(floor.peak_mib);
            }
            table.add(time);
            table.add(peak);
        };
        for (const std::string floor_kind : {"text", "empty"}) {
            time_and_peak("0", floor_kind, "start to first frame",
                          "peak memory at start (MiB as ms)");
        }
        // At 200 %: the sharp background and the panel at device pixels, against the floor at
        // the same scale (the screen is tall enough for the window at twice its size).
        const std::string twice = "QT_SCALE_FACTOR=2";
        Row scaled{"start to first frame at 2x", "Qt window, text, at 2x", {}, {}};
        for (int i = 0; i < rounds; ++i) {
            scaled.tool_ms.push_back(
                screen
                    .measure({program}, stage,
                             {"APPDATA=" + (work / "appdata-0").string(), xcb[0], twice})
                    .first_frame_ms);
            scaled.floor_ms.push_back(
                screen.measure({floor_window, "text"}, stage, {xcb[0], twice}).first_frame_ms);
        }
        table.add(scaled);
        Row many{"start to first frame, 10,000 bots", "the tool with 0 bots", {}, {}};
        for (int i = 0; i < rounds; ++i) {
            many.tool_ms.push_back(start_tool(work / "appdata-10000").first_frame_ms);
            many.floor_ms.push_back(start_tool(work / "appdata-0").first_frame_ms);
        }
        table.add(many);
        // With many bots against the text window itself: the first screenful is drawn before the
        // rest of the list is laid out (goals 1.3x at 10,000 bots, 1.5x at 100,000).
        for (const auto& [count, label] : {std::pair{"10000", "10,000"}, {"100000", "100,000"}}) {
            time_and_peak(count, "text", std::string("start to first frame, ") + label + " bots",
                          std::string("peak memory at start, ") + label + " bots (MiB as ms)");
        }
    }
    table.write_csv(csv);
    std::cout << "written: " << csv << std::endl;
    return 0;
}
