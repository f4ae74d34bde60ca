#include "name_order.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/path_text.h"

namespace morvane {

namespace {

// Moves the surrogates above U+E000..U+FFFF, so that unit order is code point order (UTF-16
// units alone put U+E000..U+FFFF after the characters beyond the basic plane).
char16_t in_code_point_order(char16_t unit) {
    if (unit < 0xD800) {
        return unit;
    }
    return unit >= 0xE000 ? static_cast<char16_t>(unit - 0x800)
                          : static_cast<char16_t>(unit + 0x2000);
}

// Appends the name's key: its lowered units, moved into code point order.
void append_key(const QString& name, std::u16string& out) {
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

int compare_exact(QStringView a, QStringView b) {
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

// Where one name's key lies in the shared buffer of all keys, with its group.
struct KeySpan {
    std::uint32_t begin;
    std::uint32_t size;
    std::uint32_t index;
    int group;
};

}  // namespace

std::vector<std::size_t> order_by_name(const std::vector<QString>& names,
                                       const std::function<int(const QString&)>& group) {
    // All keys in one buffer and the spans sorted by value: a listing of 100,000 names then
    // makes three allocations instead of 100,000, and each comparison reads memory close by.
    std::size_t units = 0;
    for (const QString& name : names) {
        units += static_cast<std::size_t>(name.size());
    }
    std::u16string keys;
    keys.reserve(units);  // lowering can lengthen a name only on the rare non-ASCII path
    std::vector<KeySpan> spans;
    spans.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto begin = static_cast<std::uint32_t>(keys.size());
        append_key(names[i], keys);
        spans.push_back({begin, static_cast<std::uint32_t>(keys.size()) - begin,
                         static_cast<std::uint32_t>(i), group ? group(names[i]) : 0});
    }
    const char16_t* all = keys.data();
    std::sort(spans.begin(), spans.end(), [&](const KeySpan& a, const KeySpan& b) {
        if (a.group != b.group) {
            return a.group < b.group;
        }
        const int order = std::u16string_view(all + a.begin, a.size)
                              .compare(std::u16string_view(all + b.begin, b.size));
        return order != 0 ? order < 0 : compare_exact(names[a.index], names[b.index]) < 0;
    });
    std::vector<std::size_t> order;
    order.reserve(spans.size());
    for (const KeySpan& span : spans) {
        order.push_back(span.index);
    }
    return order;
}

std::vector<NamedEntry> in_name_order(std::vector<platform::FolderEntry> entries,
                                      const std::function<int(const QString&)>& group) {
    std::vector<QString> texts;
    texts.reserve(entries.size());
    for (const platform::FolderEntry& entry : entries) {
        texts.push_back(platform::name_text(entry.name));
    }
    std::vector<NamedEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t index : order_by_name(texts, group)) {
        sorted.push_back({std::move(entries[index]), std::move(texts[index])});
    }
    return sorted;
}

}  // namespace morvane
