// The case-blind order of names used for bots, cave categories and cave files alike.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/folder_listing.h"

namespace morvane {

// The indices of `names` in case-blind order: each name lowered and compared by code point;
// names equal but for case fall back to their exact code points, so that a listing on a
// case-sensitive file system is the same at every run. With `group`, names are ordered by their
// group first (lower first), then as above.
std::vector<std::size_t> order_by_name(const std::vector<QString>& names,
                                       const std::function<int(const QString&)>& group = {});

// A listing's native names, by place: `name_of(i)` for each i below `count`.
struct NativeNames {
    std::size_t count;
    std::function<const platform::NativeName&(std::size_t)> name_of;
};

// The names of `entries`, whose `name` each holds.
template <typename Entry>
NativeNames names_of(const std::vector<Entry>& entries) {
    return {entries.size(),
            [&entries](std::size_t i) -> const platform::NativeName& { return entries[i].name; }};
}

// The first `count` names in that order (as `comes_before` gives it), found in one pass that
// keeps only those: a long listing gives its beginning about as soon as it is read.
std::vector<std::size_t> first_by_name(const NativeNames& names, std::size_t count);

// A listed name's key for that order, made once by a sort that keeps it beside the name: empty
// for an ASCII name, whose own units are its key (lowered as they are read).
std::u16string native_key(const platform::NativeName& name);
// Whether `a` comes before `b` in that order, given their keys from `native_key`.
bool comes_before(const platform::NativeName& a, const std::u16string& a_key,
                  const platform::NativeName& b, const std::u16string& b_key);

// A folder's entry with its name as text, the display form of its native name.
struct NamedEntry {
    platform::FolderEntry entry;
    QString text;
};

// The entries in that order, each name decoded once.
std::vector<NamedEntry> in_name_order(std::vector<platform::FolderEntry> entries,
                                      const std::function<int(const QString&)>& group = {});

}  // namespace morvane
