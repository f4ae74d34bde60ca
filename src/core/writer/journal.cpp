#include "writer/journal.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <map>
#include <type_traits>

#include "diagnostics.h"
#include "platform/folder.h"
#include "platform/folder_cursor.h"
#include "platform/path_text.h"
#include "writer/bot_writer.h"

namespace morvane::writer {

namespace fs = std::filesystem;

namespace {

using Unit = NativeName::value_type;
constexpr int kUnitDigits = static_cast<int>(sizeof(Unit) * 2);
const QByteArray kHeader = "morvane-bot-manager journal 1\n";
const QString kEnding = QStringLiteral(".journal");

// A name as hex digits of its system's units: exact whatever it holds, and one word of a line.
// Written for every file a command writes, so built in place, digit by digit.
QByteArray hex_of(const NativeName& name) {
    if (name.empty()) {
        return QByteArray("-");
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    QByteArray text(static_cast<qsizetype>(name.size()) * kUnitDigits, Qt::Uninitialized);
    char* at = text.data();
    for (const Unit unit : name) {
        const auto code = static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(unit));
        for (int shift = (kUnitDigits - 1) * 4; shift >= 0; shift -= 4) {
            *at++ = kDigits[(code >> shift) & 0xFU];
        }
    }
    return text;
}

std::optional<NativeName> name_of(const QByteArray& text) {
    if (text == "-") {
        return NativeName();
    }
    if (text.size() % kUnitDigits != 0) {
        return std::nullopt;
    }
    NativeName name;
    for (qsizetype at = 0; at < text.size(); at += kUnitDigits) {
        bool ok = false;
        const uint code = text.mid(at, kUnitDigits).toUInt(&ok, 16);
        if (!ok) {
            return std::nullopt;
        }
        name += static_cast<Unit>(code);
    }
    return name;
}

QByteArray hash_text(const QByteArray& hash) {
    return hash.isEmpty() ? QByteArray("-") : hash.toHex();
}

struct Entry {
    bool aside = false;  // else a temporary
    NativeName at;       // the temporary, or where the old version went
    NativeName original;
    QByteArray new_hash;
    std::vector<QByteArray> old;
};

struct BotEntries {
    fs::path folder;
    platform::EntryIdentity identity;
    std::vector<Entry> entries;
};

std::vector<BotEntries> read_journal(const fs::path& file) {
    QFile in(platform::to_qstring(file));
    std::vector<BotEntries> bots;
    if (!in.open(QIODevice::ReadOnly)) {
        return bots;
    }
    const QList<QByteArray> lines = in.readAll().split('\n');
    if (lines.isEmpty() || lines.front() + '\n' != kHeader) {
        return bots;
    }
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words[0] == "spare") {
            if (const std::optional<NativeName> path = name_of(words[1]); path && !path->empty()) {
                bots.push_back({fs::path(), {}, {{false, *path, {}, {}, {}}}});
            }
            continue;
        }
        if (words.size() == 5 && words[0] == "bot") {
            const std::optional<NativeName> path = name_of(words[1]);
            if (path) {
                bots.push_back(
                    {fs::path(*path),
                     {words[2].toULongLong(), words[3].toULongLong(), words[4].toLongLong()},
                     {}});
            }
            continue;
        }
        // A line cut short by a power cut, or of another kind, says nothing.
        if (bots.empty() || words.size() < 4 || (words[0] != "temp" && words[0] != "aside")) {
            continue;
        }
        Entry entry;
        entry.aside = words[0] == "aside";
        const std::optional<NativeName> at = name_of(words[1]);
        const std::optional<NativeName> original = name_of(words[2]);
        if (!at || !original || at->empty() || original->empty()) {
            continue;
        }
        entry.at = *at;
        entry.original = *original;
        qsizetype next = 3;
        if (!entry.aside) {
            entry.new_hash = words[3] == "-" ? QByteArray() : QByteArray::fromHex(words[3]);
            next = 4;
        }
        for (qsizetype i = next; i < words.size(); ++i) {
            entry.old.push_back(QByteArray::fromHex(words[i]));
        }
        // A second line for one entry (its hash, once known) takes the first's place.
        std::vector<Entry>& entries = bots.back().entries;
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const Entry& e) { return e.at == entry.at; });
        if (same != entries.end()) {
            *same = std::move(entry);
        } else {
            entries.push_back(std::move(entry));
        }
    }
    return bots;
}

std::optional<QByteArray> hash_at(const platform::Folder& folder, const NativeName& name) {
    const platform::Result<platform::InFile> in = folder.open_file(name);
    return in ? platform::hash_content(*in) : std::nullopt;
}

bool holds_one_of(const platform::Folder& folder, const NativeName& name,
                  const std::vector<QByteArray>& contents) {
    const std::optional<QByteArray> hash = hash_at(folder, name);
    return hash && std::find(contents.begin(), contents.end(), *hash) != contents.end();
}

// A version that is not the tool's to take away stays beside its place, under a name of its own.
void keep_beside(const platform::Folder& folder, const NativeName& at, const NativeName& original,
                 const fs::path& bot, Recovery& recovery) {
    const NativeName kept = kept_name(platform::name_of(original));
    if (!folder.rename(at, kept)) {
        recovery.kept.push_back(bot / fs::path(platform::parent_of(original)) / kept);
    }
}

void put_right_aside(const platform::Folder& folder, const Entry& entry, const fs::path& bot,
                     Recovery& recovery) {
    const NativeName aside = platform::name_of(entry.at);
    const NativeName name = platform::name_of(entry.original);
    if (folder.state(aside).kind != platform::EntryKind::File) {
        return;  // it never stepped aside, or went as planned
    }
    if (folder.state(name).kind == platform::EntryKind::Absent) {
        if (!folder.rename(aside, name)) {
            recovery.put_back.push_back(bot / fs::path(entry.original));
        }
        return;
    }
    // Its place holds the new version: the old one goes where it is the tool's, else stays.
    if (holds_one_of(folder, aside, entry.old)) {
        folder.remove_file(aside);
    } else {
        keep_beside(folder, aside, entry.original, bot, recovery);
    }
}

void put_right_temporary(const platform::Folder& folder, const Entry& entry, const fs::path& bot,
                         Recovery& recovery) {
    const NativeName temporary = platform::name_of(entry.at);
    const NativeName name = platform::name_of(entry.original);
    if (folder.state(temporary).kind != platform::EntryKind::File) {
        return;
    }
    // Swapped in already: the temporary holds what the file held before, which goes only where
    // it is what the tool checked (or the new version again).
    const bool swapped = !entry.new_hash.isEmpty() &&
                         folder.state(name).kind == platform::EntryKind::File &&
                         hash_at(folder, name) == entry.new_hash;
    if (!swapped) {
        folder.remove_file(temporary);  // the tool's new version, whole or cut short
        return;
    }
    std::vector<QByteArray> ours = entry.old;
    ours.push_back(entry.new_hash);
    if (holds_one_of(folder, temporary, ours)) {
        folder.remove_file(temporary);
    } else {
        keep_beside(folder, temporary, entry.original, bot, recovery);
    }
}

void put_right(const BotEntries& bot, Recovery& recovery) {
    if (bot.folder.empty()) {
        // The tool's own files outside bots, named by no one else: those still there go.
        for (const Entry& entry : bot.entries) {
            if (platform::entry_kind(fs::path(entry.at)) == platform::EntryKind::File) {
                platform::remove_file(fs::path(entry.at));
            }
        }
        return;
    }
    const platform::Result<platform::Folder> folder = platform::Folder::open(bot.folder);
    if (!folder || folder->identity() != bot.identity) {
        return;  // gone, or another folder under its name: nothing of it is the tool's
    }
    platform::FolderCursor cursor(*folder);
    // What stepped aside goes back first: a temporary's judgement looks at the name's file.
    for (const bool asides : {true, false}) {
        for (const Entry& entry : bot.entries) {
            if (entry.aside != asides) {
                continue;
            }
            const platform::FolderCursor::Reached reached =
                cursor.reach(platform::parent_of(entry.at));
            if (reached.folder == nullptr) {
                continue;
            }
            if (asides) {
                put_right_aside(*reached.folder, entry, bot.folder, recovery);
            } else {
                put_right_temporary(*reached.folder, entry, bot.folder, recovery);
            }
        }
    }
}

}  // namespace

NativeName Journal::pending_key(const fs::path& bot, const NativeName& at) {
    NativeName key = bot.native();
    key += NativeName::value_type(0);  // no path holds one
    key += at;
    return key;
}

struct Journal::Pending {
    fs::path bot;
    platform::EntryIdentity identity;
    Entry entry;
};

Journal::Journal(fs::path folder) : folder_(std::move(folder)) {}

Journal::~Journal() {
    // What a write that stopped left: put right now, as the next start would.
    std::map<fs::path, BotEntries> by_bot;
    for (auto& [key, pending] : pending_) {
        BotEntries& bot = by_bot[pending.bot];
        bot.folder = pending.bot;
        bot.identity = pending.identity;
        bot.entries.push_back(std::move(pending.entry));
    }
    std::vector<BotEntries> unsettled;
    for (auto& [folder, bot] : by_bot) {
        unsettled.push_back(std::move(bot));
    }
    Recovery recovery;
    for (const BotEntries& bot : unsettled) {
        put_right(bot, recovery);
    }
    if (out_) {
        const QString file = out_->fileName();
        out_.reset();
        QFile::remove(file);
    }
}

bool Journal::write_down(const fs::path& bot, const platform::EntryIdentity& identity,
                         const QByteArray& line, Pending entry) {
    entry.bot = bot;
    entry.identity = identity;
    // A second line for one entry (its hash, once known) takes the first's place.
    NativeName key = pending_key(bot, entry.entry.at);
    pending_.insert_or_assign(std::move(key), std::move(entry));
    if (folder_.empty()) {
        return true;
    }
    QByteArray text;
    if (last_bot_ != bot) {
        text = "bot " + hex_of(bot.native()) + ' ' + QByteArray::number(identity.device) + ' ' +
               QByteArray::number(identity.index) + ' ' + QByteArray::number(identity.born_ns) +
               '\n';
    }
    if (!write_down_line(text + line)) {
        return false;
    }
    last_bot_ = bot;
    return true;
}

bool Journal::write_down_line(const QByteArray& text) {
    if (!out_) {
        if (platform::make_folders(folder_)) {
            return false;
        }
        const QString name = QString::number(QRandomGenerator::system()->generate64(), 16) +
                             QString::number(QRandomGenerator::system()->generate64(), 16) +
                             kEnding;
        auto out = std::make_unique<QFile>(platform::to_qstring(folder_) + QLatin1Char('/') + name);
        if (!out->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) ||
            out->write(kHeader) != kHeader.size()) {
            return false;
        }
        out_ = std::move(out);
    }
    // One write each: a run cut short leaves whole lines, and a line a power cut cut short is
    // read as none.
    return out_->write(text) == text.size();
}

bool Journal::temporary(const fs::path& bot, const platform::EntryIdentity& identity,
                        const NativeName& temporary, const NativeName& original,
                        const QByteArray& new_hash, const std::vector<QByteArray>& old) {
    QByteArray line =
        "temp " + hex_of(temporary) + ' ' + hex_of(original) + ' ' + hash_text(new_hash);
    for (const QByteArray& hash : old) {
        line += ' ' + hash_text(hash);
    }
    return write_down(bot, identity, line + '\n',
                      {{}, {}, {false, temporary, original, new_hash, old}});
}

bool Journal::aside(const fs::path& bot, const platform::EntryIdentity& identity,
                    const NativeName& aside, const NativeName& original,
                    const std::vector<QByteArray>& old) {
    QByteArray line = "aside " + hex_of(aside) + ' ' + hex_of(original);
    for (const QByteArray& hash : old) {
        line += ' ' + hash_text(hash);
    }
    return write_down(bot, identity, line + '\n', {{}, {}, {true, aside, original, {}, old}});
}

bool Journal::spare(const fs::path& file) {
    const NativeName path = fs::absolute(file).lexically_normal().native();
    pending_.insert_or_assign(pending_key({}, path), Pending{{}, {}, {false, path, {}, {}, {}}});
    if (folder_.empty()) {
        return true;
    }
    last_bot_.clear();  // the next bot's lines say their bot again
    return write_down_line("spare " + hex_of(path) + '\n');
}

void Journal::settled(const fs::path& file) {
    settled(fs::path(), fs::absolute(file).lexically_normal().native());
}

void Journal::settled(const fs::path& bot, const NativeName& at) {
    pending_.erase(pending_key(bot, at));
}

Recovery recover(const fs::path& folder) {
    Recovery recovery;
    for (const platform::FolderEntry& entry :
         platform::list_folder(folder, platform::OnReadError::KeepWhatWasRead).entries) {
        if (entry.kind != platform::EntryKind::File ||
            !platform::name_text(entry.name).endsWith(kEnding)) {
            continue;
        }
        for (const BotEntries& bot : read_journal(folder / entry.name)) {
            put_right(bot, recovery);
        }
        platform::remove_file(folder / entry.name);
    }
    for (const fs::path& file : recovery.put_back) {
        diagnostics::failure("recuperação",
                             platform::to_qstring(file) + QStringLiteral(": posto de volta"));
    }
    for (const fs::path& file : recovery.kept) {
        diagnostics::failure("recuperação",
                             platform::to_qstring(file) + QStringLiteral(": mantido ao lado"));
    }
    return recovery;
}

}  // namespace morvane::writer
