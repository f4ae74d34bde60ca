// What the writer is about to leave beside a bot's files for a moment (a new version written
// beside its place, an old one stepped aside), written down in the tool's own data folder before
// it is made, so that a run cut short anywhere leaves nothing the next start cannot put right: a
// user's version stranded aside goes back under its name, the tool's own temporaries go, and a
// file the user saved meanwhile is kept beside its place. Never a file the tool did not write
// down is touched.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/file_ops.h"
#include "platform/folder_listing.h"

class QFile;

namespace morvane::writer {

using platform::NativeName;

class Journal {
public:
    // An empty `folder` keeps the entries in memory only (a tool or test without a data folder).
    // The file is made at the first entry.
    explicit Journal(std::filesystem::path folder);
    // The command has ended: what it left unsettled (a temporary of a write that stopped) is put
    // right as the next start would, and the file goes.
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // A new version of `original` (`new_hash`, where known) is about to be written at
    // `temporary` in the bot at `bot` (the very folder `identity` names); `old` are the contents
    // the tool may replace there. Paths are inside the bot. Written again with the hash once it
    // is known. False where it could not be written down: then nothing may be made there.
    bool temporary(const std::filesystem::path& bot, const platform::EntryIdentity& identity,
                   const NativeName& temporary, const NativeName& original,
                   const QByteArray& new_hash, const std::vector<QByteArray>& old);
    // `original` is about to step aside to `aside`; it may go for good only while it holds one
    // of `old`.
    bool aside(const std::filesystem::path& bot, const platform::EntryIdentity& identity,
               const NativeName& aside, const NativeName& original,
               const std::vector<QByteArray>& old);
    // What was written down at `at` is settled: placed, taken away or put back.
    void settled(const std::filesystem::path& bot, const NativeName& at);

    // A file of the tool's own outside any bot (a zip being written beside its place) is about
    // to be made at `file`, under a name nobody else gives: it goes, unless settled.
    bool spare(const std::filesystem::path& file);
    void settled(const std::filesystem::path& file);

private:
    struct Pending;
    bool write_down(const std::filesystem::path& bot, const platform::EntryIdentity& identity,
                    const QByteArray& line, Pending entry);
    bool write_down_line(const QByteArray& text);
    std::filesystem::path folder_;
    std::unique_ptr<QFile> out_;
    std::filesystem::path last_bot_;  // the bot the last line was about
    static NativeName pending_key(const std::filesystem::path& bot, const NativeName& at);
    std::unordered_map<NativeName, Pending> pending_;  // what is not settled yet, by bot and place
};

// What putting right the journals of runs cut short did, for the start to say.
struct Recovery {
    std::vector<std::filesystem::path> put_back;  // a user's version, under its name again
    std::vector<std::filesystem::path> kept;      // saved meanwhile: kept beside its place
};

// Puts right what every journal in `folder` names, and removes the journals. Runs before any
// command of this run writes a journal.
Recovery recover(const std::filesystem::path& folder);

}  // namespace morvane::writer
