// A walk down a tree of held folders, on one side or on two in step (a copy walks its source and
// its copy), that no depth ends: at most a few levels are held open, and a level closed on the
// way down is opened again through ".." on the way up, where it must be the very folder left.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <vector>

#include "platform/folder.h"

namespace morvane::platform {

// The walk holds at most this many levels open (one handle per side each). Windows cannot open a
// folder's parent from it, and has handles enough: there every level stays open.
inline constexpr std::size_t kMaxOpenLevels =
    Folder::kCanReopenParent ? 16 : std::numeric_limits<std::size_t>::max();

template <std::size_t Sides>
struct WalkLevel {
    std::array<Folder, Sides> folders;
    std::array<EntryState, Sides> states;  // each side's folder as it was opened
    NativeName name;                       // in its parent
    NativeName relative;  // inside the tree, ending in the system's separator below the top
    std::vector<NativeName> pending;  // sub-folders still to walk, the next one last
    int depth = 0;
};

namespace walk_detail {

inline bool same_folder(const EntryState& a, const EntryState& b) {
    return a.stamp.device == b.stamp.device && a.stamp.index == b.stamp.index;
}

template <std::size_t Sides>
bool reopen_parent(const WalkLevel<Sides>& child, WalkLevel<Sides>& parent) {
    std::array<Folder, Sides> reopened;
    for (std::size_t side = 0; side < Sides; ++side) {
        Result<Folder> up = child.folders[side].parent();
        if (!up || !same_folder(up->own_state(), parent.states[side])) {
            return false;
        }
        reopened[side] = std::move(*up);
    }
    parent.folders = std::move(reopened);
    return true;
}

template <std::size_t Sides>
void close_far_levels(std::vector<WalkLevel<Sides>>& levels) {
    std::size_t open = 0;
    for (const WalkLevel<Sides>& level : levels) {
        open += level.folders[0].valid() ? 1 : 0;
    }
    for (WalkLevel<Sides>& level : levels) {
        if (open <= kMaxOpenLevels) {
            return;
        }
        if (level.folders[0].valid()) {
            level.folders = {};
            --open;
        }
    }
}

}  // namespace walk_detail

// Walks from `top`, whose folders are open, depth first. The visitor has:
//   bool enter(WalkLevel&): the level just opened; it reads it and queues its sub-folders in
//     `pending`; false stops the walk (a cancel);
//   bool open(WalkLevel& parent, const NativeName& name, WalkLevel& child): opens the sub-folder
//     on every side into `child.folders` (false passes it over);
//   void leave(WalkLevel& finished, WalkLevel* parent): every sub-folder done; the parent, open
//     again, or nullptr at the top.
// False when the walk stopped early: a visitor's stop, or a folder moved away meanwhile (nothing
// above it is touched then).
template <std::size_t Sides, typename Visitor>
bool walk_tree(WalkLevel<Sides> top, Visitor& visitor) {
    for (std::size_t side = 0; side < Sides; ++side) {
        top.states[side] = top.folders[side].own_state();
    }
    std::vector<WalkLevel<Sides>> levels;
    levels.push_back(std::move(top));
    if (!visitor.enter(levels.back())) {
        return false;
    }
    while (!levels.empty()) {
        WalkLevel<Sides>& level = levels.back();
        if (level.pending.empty()) {
            WalkLevel<Sides> finished = std::move(level);
            levels.pop_back();
            if (!levels.empty() && !levels.back().folders[0].valid() &&
                !walk_detail::reopen_parent(finished, levels.back())) {
                return false;
            }
            visitor.leave(finished, levels.empty() ? nullptr : &levels.back());
            continue;
        }
        NativeName name = std::move(level.pending.back());
        level.pending.pop_back();
        WalkLevel<Sides> child;
        if (!visitor.open(level, name, child)) {
            continue;
        }
        for (std::size_t side = 0; side < Sides; ++side) {
            child.states[side] = child.folders[side].own_state();
        }
        child.relative = level.relative + name + std::filesystem::path::preferred_separator;
        child.name = std::move(name);
        child.depth = level.depth + 1;
        levels.push_back(std::move(child));
        walk_detail::close_far_levels(levels);
        if (!visitor.enter(levels.back())) {
            return false;
        }
    }
    return true;
}

}  // namespace morvane::platform
