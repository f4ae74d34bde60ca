// The case-blind order of names used for bots and cave categories alike.
#pragma once

#include <QString>
#include <compare>
#include <string>
#include <vector>

namespace morvane {

// A name lowered and spelt out as code points, so that comparing keys compares code points (not
// UTF-16 units, which order characters beyond the basic plane wrongly).
std::u32string lowered_code_points(const QString& name);

// The whole order of one name, computed once: case-blind first; names equal but for case fall
// back to their exact code points, so that a listing on a case-sensitive file system is the same
// at every run.
struct NameKey {
    std::u32string lowered;
    std::u32string exact;
    auto operator<=>(const NameKey&) const = default;
};
NameKey name_key(const QString& name);

bool case_blind_less(const QString& a, const QString& b);

}  // namespace morvane
