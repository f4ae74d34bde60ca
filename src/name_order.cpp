#include "name_order.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace morvane {

namespace {

std::u32string code_points(const QString& text) {
    std::u32string points;
    points.reserve(static_cast<std::size_t>(text.size()));
    for (auto it = text.begin(), end = text.end(); it != end; ++it) {
        char32_t point = it->unicode();
        if (it->isHighSurrogate() && it + 1 != end && (it + 1)->isLowSurrogate()) {
            point = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        points.push_back(point);
    }
    return points;
}

}  // namespace

std::u32string lowered_code_points(const QString& name) {
    return code_points(name.toLower());
}

namespace {

// Moves the surrogates above U+E000..U+FFFF, so that unit order is code point order.
char16_t in_code_point_order(char16_t unit) {
    if (unit < 0xD800) {
        return unit;
    }
    return unit >= 0xE000 ? static_cast<char16_t>(unit - 0x800)
                          : static_cast<char16_t>(unit + 0x2000);
}

}  // namespace

int compare_code_points(QStringView a, QStringView b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) {
            return in_code_point_order(x) < in_code_point_order(y) ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {

// The whole order of two names from their keys. The lowered units are already moved into code
// point order, so comparing units gives the code point order; the exact names break a tie.
bool key_less(std::u16string_view a_lowered, QStringView a_exact, std::u16string_view b_lowered,
              QStringView b_exact) {
    const int order = a_lowered.compare(b_lowered);
    return order != 0 ? order < 0 : compare_code_points(a_exact, b_exact) < 0;
}

}  // namespace

bool NameKey::operator<(const NameKey& other) const {
    return key_less(lowered, exact, other.lowered, other.exact);
}

namespace {

// Appends the name's lowered units, moved into code point order: the first half of its key.
void append_sort_units(const QString& name, std::u16string& out) {
    const std::size_t start = out.size();
    // Most names are ASCII: lowered here in one pass, without Unicode's tables.
    for (const QChar character : name) {
        const char16_t unit = character.unicode();
        if (unit >= 0x80) {
            out.resize(start);
            for (const QChar lowered : name.toLower()) {
                out.push_back(in_code_point_order(lowered.unicode()));
            }
            return;
        }
        out.push_back((unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit);
    }
}

// Where one name's lowered units lie in the shared buffer of all keys.
struct KeySpan {
    std::uint32_t begin;
    std::uint32_t size;
    std::uint32_t index;
};

}  // namespace

NameKey name_key(const QString& name) {
    NameKey key{{}, name};
    append_sort_units(name, key.lowered);
    return key;
}

std::vector<std::size_t> order_by_name(const std::vector<QString>& names) {
    // All keys in one buffer and the spans sorted by value: a listing of 100,000 names then
    // makes three allocations instead of 100,000, and each comparison reads memory close by.
    std::size_t units = 0;
    for (const QString& name : names) {
        units += static_cast<std::size_t>(name.size());
    }
    std::u16string lowered;
    lowered.reserve(units);  // lowering can lengthen a name only on the rare non-ASCII path
    std::vector<KeySpan> spans;
    spans.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto begin = static_cast<std::uint32_t>(lowered.size());
        append_sort_units(names[i], lowered);
        spans.push_back({begin, static_cast<std::uint32_t>(lowered.size()) - begin,
                         static_cast<std::uint32_t>(i)});
    }
    const char16_t* all = lowered.data();
    std::sort(spans.begin(), spans.end(), [&](const KeySpan& a, const KeySpan& b) {
        return key_less(std::u16string_view(all + a.begin, a.size), names[a.index],
                        std::u16string_view(all + b.begin, b.size), names[b.index]);
    });
    std::vector<std::size_t> order;
    order.reserve(spans.size());
    for (const KeySpan& span : spans) {
        order.push_back(span.index);
    }
    return order;
}

bool case_blind_less(const QString& a, const QString& b) {
    return name_key(a) < name_key(b);
}

}  // namespace morvane
