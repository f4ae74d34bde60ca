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

// The order of two names' spans: by group, by key, then by exact code points.
struct SpanOrder {
    const char16_t* keys;
    const std::vector<QString>* names;
    bool operator()(const KeySpan& a, const KeySpan& b) const {
        if (a.group != b.group) {
            return a.group < b.group;
        }
        const int order = std::u16string_view(keys + a.begin, a.size)
                              .compare(std::u16string_view(keys + b.begin, b.size));
        return order != 0 ? order < 0 : compare_exact((*names)[a.index], (*names)[b.index]) < 0;
    }
};

// Every name's key, and the spans that order them.
class NameKeys {
public:
    NameKeys(const std::vector<QString>& names, const std::function<int(const QString&)>& group)
        : names_(names) {
        // All keys in one buffer and the spans sorted by value: a listing of 100,000 names then
        // makes three allocations instead of 100,000, and each comparison reads memory close by.
        std::size_t units = 0;
        for (const QString& name : names) {
            units += static_cast<std::size_t>(name.size());
        }
        keys_.reserve(units);  // lowering can lengthen a name only on the rare non-ASCII path
        spans_.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto begin = static_cast<std::uint32_t>(keys_.size());
            append_key(names[i], keys_);
            spans_.push_back({begin, static_cast<std::uint32_t>(keys_.size()) - begin,
                              static_cast<std::uint32_t>(i), group ? group(names[i]) : 0});
        }
    }

    // The indices of the first `count` names in order (every name, where there are no more).
    std::vector<std::size_t> first(std::size_t count) const {
        std::vector<KeySpan> spans = spans_;
        const auto end = spans.begin() + static_cast<std::ptrdiff_t>(std::min(count, spans.size()));
        std::partial_sort(spans.begin(), end, spans.end(), order());
        return indices(spans.begin(), end);
    }

    std::vector<std::size_t> all() {
        std::sort(spans_.begin(), spans_.end(), order());
        return indices(spans_.begin(), spans_.end());
    }

private:
    SpanOrder order() const { return {keys_.data(), &names_}; }

    static std::vector<std::size_t> indices(std::vector<KeySpan>::const_iterator begin,
                                            std::vector<KeySpan>::const_iterator end) {
        std::vector<std::size_t> in_order;
        in_order.reserve(static_cast<std::size_t>(end - begin));
        for (auto span = begin; span != end; ++span) {
            in_order.push_back(span->index);
        }
        return in_order;
    }

    const std::vector<QString>& names_;
    std::u16string keys_;
    std::vector<KeySpan> spans_;
};

std::vector<QString> texts_of(const std::vector<platform::FolderEntry>& entries) {
    std::vector<QString> texts;
    texts.reserve(entries.size());
    for (const platform::FolderEntry& entry : entries) {
        texts.push_back(platform::name_text(entry.name));
    }
    return texts;
}

}  // namespace

std::vector<std::size_t> order_by_name(const std::vector<QString>& names,
                                       const std::function<int(const QString&)>& group) {
    return NameKeys(names, group).all();
}

std::vector<NamedEntry> in_name_order(std::vector<platform::FolderEntry> entries,
                                      const std::function<int(const QString&)>& group) {
    return in_name_order(std::move(entries), group, 0, {});
}

std::vector<NamedEntry> in_name_order(std::vector<platform::FolderEntry> entries,
                                      const std::function<int(const QString&)>& group,
                                      std::size_t first_count,
                                      const std::function<void(std::vector<NamedEntry>)>& first) {
    std::vector<QString> texts = texts_of(entries);
    NameKeys keys(texts, group);
    if (first && entries.size() > first_count) {
        std::vector<NamedEntry> lines;
        for (const std::size_t index : keys.first(first_count)) {
            lines.push_back({entries[index], texts[index]});
        }
        first(std::move(lines));
    }
    std::vector<NamedEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t index : keys.all()) {
        sorted.push_back({std::move(entries[index]), std::move(texts[index])});
    }
    return sorted;
}

}  // namespace morvane
