#include "name_order.h"

#include <algorithm>
#include <numeric>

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

bool NameKey::operator<(const NameKey& other) const {
    // `lowered` holds its units already moved into code point order, so Qt's own (vectorised)
    // unit comparison gives the code point order.
    const int order = QStringView(lowered).compare(QStringView(other.lowered));
    return order != 0 ? order < 0 : compare_code_points(exact, other.exact) < 0;
}

NameKey name_key(const QString& name) {
    // Most names are ASCII: lowered here in one pass, without Unicode's tables.
    QString lowered(name.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(lowered.data());
    bool ascii = true;
    for (qsizetype i = 0; i < name.size() && ascii; ++i) {
        const char16_t unit = name[i].unicode();
        ascii = unit < 0x80;
        out[i] = (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
    }
    if (!ascii) {
        lowered = name.toLower();
        out = reinterpret_cast<char16_t*>(lowered.data());
        for (qsizetype i = 0; i < lowered.size(); ++i) {
            out[i] = in_code_point_order(out[i]);
        }
    }
    return {std::move(lowered), name};
}

std::vector<std::size_t> order_by_name(const std::vector<QString>& names) {
    std::vector<NameKey> keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        keys.push_back(name_key(name));
    }
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

bool case_blind_less(const QString& a, const QString& b) {
    return name_key(a) < name_key(b);
}

}  // namespace morvane
