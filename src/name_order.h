// The case-blind order of names used for bots and cave categories alike.
#pragma once

#include <QString>
#include <compare>
#include <vector>

namespace morvane {

// A name lowered and spelt out as code points, so that comparing keys compares code points (not
// UTF-16 units, which order characters beyond the basic plane wrongly).
std::vector<char32_t> lowered_code_points(const QString& name);

// Case-blind order; names equal but for case fall back to their exact code points, so that a
// listing on a case-sensitive file system is the same at every run.
bool case_blind_less(const QString& a, const QString& b);

}  // namespace morvane
