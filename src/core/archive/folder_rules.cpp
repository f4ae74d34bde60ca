#include "archive/folder_rules.h"

#include <QHash>

#include "name_order.h"
#include "platform/folder_cursor.h"
#include "platform/path_text.h"
#include "platform/tree_walk.h"

namespace morvane::archive {

namespace {

using platform::EntryKind;
using platform::NativeName;

class FolderJudge {
public:
    explicit FolderJudge(Progress* progress) : progress_(progress) {}

    bool enter(platform::WalkLevel<1>& level) {
        const platform::FolderListing listing = level.folders[0].list();
        if (listing.error) {
            failure_ = {Refusal::None, path_text(level, {}), {}, listing.error};
            return false;
        }
        QHash<QString, QString> seen;  // by twin key, the exact name
        for (const platform::FolderEntry& entry : listing.entries) {
            const QString name = platform::name_text(entry.name);
            if (const Refusal refusal = judge_name(entry.name, name); refusal != Refusal::None) {
                return refuse(refusal, level, name);
            }
            const QString key = case_key(name);
            if (const auto twin = seen.constFind(key); twin != seen.cend()) {
                failure_ = {Refusal::CaseTwin, path_text(level, name), path_text(level, *twin), {}};
                return false;
            }
            seen.insert(key, name);
            if (!judge_entry(level, entry, name)) {
                return false;
            }
        }
        return progress_ == nullptr || !progress_->stopped();
    }

    bool open(platform::WalkLevel<1>& parent, const NativeName& name,
              platform::WalkLevel<1>& child) {
        if (stop_) {
            return false;  // a folder could not be opened: the walk only winds up
        }
        platform::Result<platform::Folder> folder = parent.folders[0].open_folder(name);
        if (!folder) {
            failure_ = {
                Refusal::None, path_text(parent, platform::name_text(name)), {}, folder.error};
            stop_ = true;
            return false;
        }
        child.folders[0] = std::move(*folder);
        return true;
    }

    void leave(platform::WalkLevel<1>&, platform::WalkLevel<1>*) {}

    ImportFailure failure() const { return failure_; }

private:
    static Refusal judge_name(const NativeName& native, const QString& name) {
        // A name that is no valid text (bytes no Windows name can be) does not come back from it.
        if (platform::to_path(name).native() != native || !names::is_windows_name(name)) {
            return Refusal::ForbiddenName;
        }
        return names::is_reserved_name(name) ? Refusal::ReservedName : Refusal::None;
    }

    bool judge_entry(platform::WalkLevel<1>& level, const platform::FolderEntry& entry,
                     const QString& name) {
        switch (entry.kind) {
            case EntryKind::Folder:
                level.pending.push_back(entry.name);
                return true;
            case EntryKind::File:
                return true;
            case EntryKind::Link: {
                // As in an archive: a link may climb no higher than the folder it is in.
                const platform::Result<std::string> target =
                    level.folders[0].link_target(entry.name);
                const int climb = target ? link_climb(QString::fromStdString(*target)) : -1;
                if (climb < 0 || climb > level.depth) {
                    return refuse(Refusal::LinkOutside, level, name);
                }
                return true;
            }
            default:
                return refuse(Refusal::Special, level, name);
        }
    }

    bool refuse(Refusal refusal, const platform::WalkLevel<1>& level, const QString& name) {
        failure_ = {refusal, path_text(level, name), {}, {}};
        return false;
    }

    static QString path_text(const platform::WalkLevel<1>& level, const QString& name) {
        QString path = platform::name_text(level.relative);
        path.replace(QChar(char16_t(platform::kSeparator)), QLatin1Char('/'));
        return path + name;
    }

    Progress* progress_;
    ImportFailure failure_;
    bool stop_ = false;
};

}  // namespace

ImportFailure check_folder(const platform::Folder& top, Progress* progress) {
    platform::Result<platform::Folder> held = top.duplicate();
    if (!held) {
        return {Refusal::None, {}, {}, held.error};
    }
    platform::WalkLevel<1> level;
    level.folders[0] = std::move(*held);
    FolderJudge judge(progress);
    platform::walk_tree(std::move(level), judge);
    return judge.failure();
}

namespace {

void add_entries(const platform::Folder& folder, const QStringList& above,
                 std::vector<LayoutEntry>& entries) {
    // In name order: the bots of a folder of bots are offered so.
    for (const NamedEntry& named : in_name_order(folder.list().entries)) {
        const QStringList parts = above + QStringList{named.text};
        const bool is_folder = named.entry.kind == EntryKind::Folder;
        entries.push_back({parts, is_folder});
        if (is_folder && parts.size() < kLayoutLevels) {
            if (const platform::Result<platform::Folder> inside =
                    folder.open_folder(named.entry.name)) {
                add_entries(*inside, parts, entries);
            }
        }
    }
}

}  // namespace

BotLayout read_folder_layout(const platform::Folder& top, const QStringList& markers) {
    std::vector<LayoutEntry> entries;
    add_entries(top, {}, entries);
    return read_layout(entries, markers);
}

}  // namespace morvane::archive
