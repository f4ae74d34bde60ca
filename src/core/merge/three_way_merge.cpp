#include "merge/three_way_merge.h"

#include <git2.h>

#include <memory>

#include "diagnostics.h"
#include "platform/optional_library.h"

namespace morvane::merge {

namespace {

// The library keeps global state of its own, set up once for the program. Where it cannot be had
// (a broken installation), nothing is merged or compared, and the reason is said once.
bool library_ready() {
    static const bool ready = [] {
        const QString failure = platform::library_failure(platform::OptionalLibrary::Merge);
        if (!failure.isEmpty()) {
            diagnostics::failure("Mesclagem", failure);
            return false;
        }
        git_libgit2_init();
        return true;
    }();
    return ready;
}

bool has_crlf_ends(const QByteArray& text) {
    const qsizetype lf = text.count('\n');
    return lf > 0 && text.count("\r\n") * 2 > lf;
}

QByteArray with_ends(QByteArray text, bool crlf) {
    text.replace("\r\n", "\n");
    if (crlf) {
        text.replace("\n", "\r\n");
    }
    return text;
}

git_merge_file_input input_of(const QByteArray& content) {
    git_merge_file_input input = GIT_MERGE_FILE_INPUT_INIT;
    input.ptr = content.constData();
    input.size = static_cast<size_t>(content.size());
    return input;
}

}  // namespace

bool is_binary(const QByteArray& content) {
    if (!library_ready()) {
        return true;  // what cannot be looked at is never merged, nor shown as text
    }
    return git_blob_data_is_binary(content.constData(), static_cast<size_t>(content.size())) != 0;
}

MergeResult merge_three(const QByteArray& ancestor, const QByteArray& mine,
                        const QByteArray& theirs) {
    if (!library_ready()) {
        return {MergeOutcome::Failed, {}};
    }
    if (is_binary(ancestor) || is_binary(mine) || is_binary(theirs)) {
        return {MergeOutcome::Binary, {}};
    }
    const bool crlf = has_crlf_ends(mine);
    const QByteArray base = has_crlf_ends(ancestor) == crlf ? ancestor : with_ends(ancestor, crlf);
    const QByteArray other = has_crlf_ends(theirs) == crlf ? theirs : with_ends(theirs, crlf);
    const git_merge_file_input base_input = input_of(base);
    const git_merge_file_input mine_input = input_of(mine);
    const git_merge_file_input other_input = input_of(other);
    git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
    options.ancestor_label = "original";
    options.our_label = "meu";
    options.their_label = "modelo";
    git_merge_file_result result{};
    if (git_merge_file(&result, &base_input, &mine_input, &other_input, &options) != 0) {
        return {MergeOutcome::Failed, {}};
    }
    const std::unique_ptr<git_merge_file_result, void (*)(git_merge_file_result*)> held(
        &result, git_merge_file_result_free);
    QByteArray content(result.ptr, static_cast<qsizetype>(result.len));
    return {result.automergeable != 0 ? MergeOutcome::Merged : MergeOutcome::Conflict,
            std::move(content)};
}

std::vector<Hunk> changed_lines(const QByteArray& before, const QByteArray& after) {
    std::vector<Hunk> hunks;
    if (!library_ready()) {
        return hunks;
    }
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.context_lines = 0;
    options.flags = GIT_DIFF_FORCE_TEXT;
    const auto on_hunk = [](const git_diff_delta*, const git_diff_hunk* hunk, void* payload) {
        static_cast<std::vector<Hunk>*>(payload)->push_back(
            {hunk->old_start, hunk->old_lines, hunk->new_start, hunk->new_lines});
        return 0;
    };
    git_diff_buffers(before.constData(), static_cast<size_t>(before.size()), nullptr,
                     after.constData(), static_cast<size_t>(after.size()), nullptr, &options,
                     nullptr, nullptr, on_hunk, nullptr, &hunks);
    return hunks;
}

std::vector<MergeSegment> conflict_segments(const QByteArray& marked) {
    enum class In { Common, Mine, Theirs } in = In::Common;
    std::vector<MergeSegment> segments(1);
    const auto marker = [](const QByteArray& line, char mark) {
        const QByteArray bare = line.trimmed();
        return bare.size() >= 7 && bare.left(7) == QByteArray(7, mark) &&
               (bare.size() == 7 || bare[7] == ' ');
    };
    for (qsizetype at = 0; at < marked.size();) {
        const qsizetype end = marked.indexOf('\n', at);
        const qsizetype next = end < 0 ? marked.size() : end + 1;
        const QByteArray line = marked.mid(at, next - at);
        at = next;
        if (in == In::Common && marker(line, '<')) {
            segments.push_back({true, {}, {}, {}});
            in = In::Mine;
        } else if (in == In::Mine && marker(line, '=')) {
            in = In::Theirs;
        } else if (in == In::Theirs && marker(line, '>')) {
            segments.push_back({});
            in = In::Common;
        } else if (in == In::Common) {
            segments.back().common += line;
        } else {
            (in == In::Mine ? segments.back().mine : segments.back().theirs) += line;
        }
    }
    std::erase_if(segments, [](const MergeSegment& segment) {
        return !segment.conflict && segment.common.isEmpty();
    });
    return segments;
}

QByteArray resolve(const std::vector<MergeSegment>& segments, const std::vector<Side>& sides) {
    QByteArray content;
    std::size_t conflict = 0;
    for (const MergeSegment& segment : segments) {
        if (!segment.conflict) {
            content += segment.common;
            continue;
        }
        const Side side = conflict < sides.size() ? sides[conflict] : Side::Mine;
        ++conflict;
        if (side != Side::Theirs) {
            content += segment.mine;
        }
        if (side != Side::Mine) {
            content += segment.theirs;
        }
    }
    return content;
}

}  // namespace morvane::merge
