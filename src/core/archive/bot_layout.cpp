#include "archive/bot_layout.h"

#include <QHash>
#include <algorithm>

#include "archive/entry_rules.h"

namespace morvane::archive {

namespace {

struct Child {
    QString name;
    bool folder = false;
};

// Each folder's entries down to kLayoutLevels, by the folder's path ('/'-joined, "" for the
// top), in the order first seen.
class Tree {
public:
    explicit Tree(const std::vector<LayoutEntry>& entries) {
        for (const LayoutEntry& entry : entries) {
            QString parent;
            const qsizetype levels = std::min(entry.parts.size(), kLayoutLevels);
            for (qsizetype i = 0; i < levels; ++i) {
                const QString path =
                    (i == 0 ? QString() : parent + QLatin1Char('/')) + entry.parts.at(i);
                const bool folder = i + 1 < entry.parts.size() || entry.folder;
                QList<Child>& siblings = children_[case_key(parent)];
                const QString key = case_key(path);
                const auto known = index_.constFind(key);
                if (known == index_.cend()) {
                    index_.insert(key, siblings.size());
                    siblings.append({entry.parts.at(i), folder});
                } else if (folder) {
                    siblings[*known].folder = true;
                }
                parent = path;
            }
        }
    }

    QList<Child> children(const QStringList& folder) const {
        return children_.value(case_key(folder.join(QLatin1Char('/'))));
    }

private:
    QHash<QString, QList<Child>> children_;
    QHash<QString, qsizetype> index_;  // each path's place among its folder's entries
};

bool is_marker(const QString& name, const QStringList& markers) {
    return markers.contains(name, Qt::CaseInsensitive);
}

bool is_bot(const Tree& tree, const QStringList& folder, const QStringList& markers) {
    const QList<Child> inside = tree.children(folder);
    return std::any_of(inside.cbegin(), inside.cend(),
                       [&](const Child& child) { return is_marker(child.name, markers); });
}

// The folders inside `folder` where every entry there is a bot's folder; none otherwise.
QList<QStringList> bots_in(const Tree& tree, const QStringList& folder,
                           const QStringList& markers) {
    QList<QStringList> bots;
    for (const Child& child : tree.children(folder)) {
        const QStringList path = folder + QStringList{child.name};
        if (!child.folder || !is_bot(tree, path, markers)) {
            return {};
        }
        bots.append(path);
    }
    return bots;
}

}  // namespace

QString listed_names(const QStringList& seen) {
    constexpr qsizetype kShown = 10;
    const QString text = seen.mid(0, kShown).join(QStringLiteral(", "));
    return seen.size() > kShown ? text + QStringLiteral(", …") : text;
}

BotLayout read_layout(const std::vector<LayoutEntry>& entries, const QStringList& markers,
                      const std::optional<QStringList>& declared) {
    const Tree tree(entries);
    const QList<Child> tops = tree.children({});
    BotLayout layout;
    if (declared) {
        for (const Child& top : tops) {
            if (top.folder && declared->contains(top.name, Qt::CaseInsensitive)) {
                layout.bots.append(QStringList{top.name});
            }
        }
        layout.read = !layout.bots.isEmpty();
        if (layout.read) {
            return layout;
        }
    }
    if (std::any_of(tops.cbegin(), tops.cend(),
                    [&](const Child& top) { return is_marker(top.name, markers); })) {
        layout.read = layout.loose = true;
        return layout;
    }
    layout.bots = bots_in(tree, {}, markers);
    if (layout.bots.isEmpty() && tops.size() == 1 && tops.front().folder) {
        layout.bots = bots_in(tree, {tops.front().name}, markers);  // a wrapper, or a bot folder
    }
    layout.read = !layout.bots.isEmpty();
    if (!layout.read) {
        for (const Child& top : tops) {
            layout.seen.append(top.folder ? top.name + QLatin1Char('/') : top.name);
        }
    }
    return layout;
}

}  // namespace morvane::archive
