// A file the user changed and the template's new version of it, merged from what the tool wrote
// (their common ancestor) the way version control does, with libgit2's merge: on bytes, so that
// every line comes back with its own bytes whatever the encoding.
#pragma once

#include <QByteArray>
#include <vector>

namespace morvane::merge {

enum class MergeOutcome {
    Merged,    // the changes do not overlap: `content` is the file
    Conflict,  // they overlap: `content` is the merge with each conflict marked, for the user
    Binary,    // one of the versions is no text: never merged
    Failed,    // the library refused
};

struct MergeResult {
    MergeOutcome outcome = MergeOutcome::Failed;
    QByteArray content;
};

// Whether the library takes `content` for binary (a NUL byte, mostly).
bool is_binary(const QByteArray& content);

// `mine` is the user's file; the ancestor's and the new version's line ends are taken to the
// user's (LF or CRLF) first, so that a file the user saved under Windows still merges.
MergeResult merge_three(const QByteArray& ancestor, const QByteArray& mine,
                        const QByteArray& theirs);

// A merge with conflicts, cut where they are: runs both sides agree on, and each conflict with
// the user's lines and the new version's, every line with its own line end.
struct MergeSegment {
    bool conflict = false;
    QByteArray common;  // outside a conflict
    QByteArray mine;
    QByteArray theirs;
};
std::vector<MergeSegment> conflict_segments(const QByteArray& marked);

// What the user takes of one conflict.
enum class Side { Mine, Theirs, Both };
// The file with every conflict decided, `sides` one per conflict in order (a conflict without
// one keeps the user's lines).
QByteArray resolve(const std::vector<MergeSegment>& segments, const std::vector<Side>& sides);

// One run of lines that differ between two versions, counted from 1 (an empty run starts after
// the line before it).
struct Hunk {
    int old_start = 0;
    int old_lines = 0;
    int new_start = 0;
    int new_lines = 0;
};

// The runs of lines that differ from `before` to `after`.
std::vector<Hunk> changed_lines(const QByteArray& before, const QByteArray& after);

}  // namespace morvane::merge
