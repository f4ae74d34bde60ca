// Unpacks an archive from anyone into a hidden folder of the bot root, refusing before anything
// of it becomes a bot whatever could reach outside the new bot, break it on Windows, or fill the
// disk; what it held is then placed as one bot, or as several, under names the user gave.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "archive/entry_rules.h"
#include "platform/folder_listing.h"
#include "progress.h"
#include "records/record_file.h"
#include "records/work_folders.h"

namespace morvane::records {
class VersionStore;
}

namespace morvane::archive {

using platform::NativeName;

struct ImportLimits {
    std::uint64_t entries = 100'000;
    std::uint64_t bytes = std::uint64_t{2} << 30;  // unpacked, in all
    std::uint64_t ratio = 1'000;                   // unpacked to packed, per entry
};

// What stopped an import: a hostile or broken archive (refusal), or the system's reason
// (error) where reading or writing failed.
struct ImportFailure {
    Refusal refusal = Refusal::None;
    QString entry;   // the entry, as the archive names it (empty: the archive itself)
    QString detail;  // libarchive's own words for a broken archive; the other name of a twin
    std::error_code error;
};

// Unpacks `archive` (zip, 7z, rar, tar with any compression) into a hidden folder of `root`, its
// bots where archive/bot_layout.h finds them (a bot's folder holds one of `markers`); a layout it
// cannot read is refused (Refusal::NoBot). The progress counts the archive's bytes read; a stop,
// a refusal or a failure leaves nothing in the root.
// The hidden folder is one of `work`'s, which must outlive what is unpacked. A zip the tool wrote
// for another PC brings its bots' records, read for `record_of`, and the versions they name,
// kept in `versions` (where given).
struct UnpackResult;
UnpackResult unpack(const std::filesystem::path& root, const std::filesystem::path& archive,
                    const QStringList& markers, const records::WorkFolders& work,
                    const ImportLimits& limits = {}, Progress* progress = nullptr,
                    const records::VersionStore* versions = nullptr);

// A bot of an archive of several that a damaged file kept out: its name, and the entry.
struct DamagedBot {
    QString name;
    ImportFailure failure;
};

// An archive's bots, unpacked, until each is placed; what is not placed goes with it.
class Unpacked {
public:
    ~Unpacked();
    Unpacked(Unpacked&& other) noexcept;
    Unpacked& operator=(Unpacked&&) = delete;
    Unpacked(const Unpacked&) = delete;
    Unpacked& operator=(const Unpacked&) = delete;

    std::size_t count() const { return tops_.size(); }
    // The name each bot comes under: its top folder's, or the archive's own for an archive
    // whose content is one bot.
    QString offered_name(std::size_t bot) const;
    // Moves the bot into the root as `name`, never over an entry (file_exists).
    std::error_code place(std::size_t bot, const NativeName& name);
    // The record that came with the bot, where its zip brought one (see travelling_record.h).
    const records::FileTable* record_of(std::size_t bot) const;
    // The archive's bots left out, each for a damaged file in it: the others came.
    const std::vector<DamagedBot>& damaged() const { return damaged_; }

private:
    friend UnpackResult unpack(const std::filesystem::path&, const std::filesystem::path&,
                               const QStringList&, const records::WorkFolders&, const ImportLimits&,
                               Progress*, const records::VersionStore*);
    // Empty: `unpack` gives it its folder once made, and its bots once read.
    Unpacked(std::filesystem::path root, const records::WorkFolders& work, QString archive_name);
    void drop_folder();  // the hidden folder goes, and with it the tool's note of it
    std::filesystem::path root_;
    const records::WorkFolders* work_;
    NativeName folder_;             // in the root; empty once gone
    std::vector<NativeName> tops_;  // paths in the folder; empty: the folder itself is the bot
    QHash<QString, records::FileTable> travelled_;  // by the bot's top folder (case_key)
    std::vector<DamagedBot> damaged_;
    QString archive_name_;
    bool flushed_ = false;  // what was unpacked is on the disk
};

enum class UnpackOutcome { Unpacked, Refused, Failed, Cancelled };

struct UnpackResult {
    UnpackOutcome outcome = UnpackOutcome::Failed;
    ImportFailure failure;
    std::optional<Unpacked> unpacked;
};

}  // namespace morvane::archive
