#include "name_order.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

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

// A name's key straight from its native units where they are ASCII (most names), as
// `append_key` would make it from the decoded text; false (and `out` left empty) where they are
// not.
bool append_ascii_key(const platform::NativeName& native, std::u16string& out) {
    out.clear();
    for (const auto unit : native) {
        const auto code = static_cast<std::make_unsigned_t<platform::NativeName::value_type>>(unit);
        if (code >= 0x80) {
            out.clear();
            return false;
        }
        out.push_back(code >= 'A' && code <= 'Z' ? static_cast<char16_t>(code + 32)
                                                 : static_cast<char16_t>(code));
    }
    return true;
}

// One of the first names met so far, with what orders it.
struct Candidate {
    int group;
    std::u16string key;
    QString text;
    std::size_t index;
};

bool in_order(const Candidate& a, const Candidate& b) {
    if (a.group != b.group) {
        return a.group < b.group;
    }
    const int order = a.key.compare(b.key);
    return order != 0 ? order < 0 : compare_exact(a.text, b.text) < 0;
}

// The indices of the first `count` entries in the order of `NameKeys`, found in one pass that
// keeps only those: a name is decoded only where it is not ASCII or takes a place among them, so
// that a listing of 100,000 names gives its beginning about as soon as it is read.
std::vector<std::size_t> first_in_order(const std::vector<platform::FolderEntry>& entries,
                                        const std::function<int(const QString&)>& group,
                                        std::size_t count) {
    std::vector<Candidate> kept;  // a heap whose front is the last of them
    kept.reserve(count + 1);
    Candidate next{0, {}, {}, 0};
    for (std::size_t i = 0; i < entries.size() && count > 0; ++i) {
        const platform::NativeName& name = entries[i].name;
        next.index = i;
        next.text.clear();
        if (group || !append_ascii_key(name, next.key)) {
            next.text = platform::name_text(name);
            append_key(next.text, next.key);
            next.group = group ? group(next.text) : 0;
        }
        if (kept.size() == count) {
            const Candidate& last = kept.front();
            // Only an equal key needs the exact text to decide.
            if (next.group == last.group && next.key == last.key && next.text.isNull()) {
                next.text = platform::name_text(name);
            }
            if (!in_order(next, last)) {
                continue;
            }
            std::pop_heap(kept.begin(), kept.end(), in_order);
            kept.pop_back();
        }
        if (next.text.isNull()) {
            next.text = platform::name_text(name);
        }
        kept.push_back(next);
        std::push_heap(kept.begin(), kept.end(), in_order);
    }
    std::sort_heap(kept.begin(), kept.end(), in_order);
    std::vector<std::size_t> indices;
    indices.reserve(kept.size());
    for (const Candidate& candidate : kept) {
        indices.push_back(candidate.index);
    }
    return indices;
}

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
    if (first && entries.size() > first_count) {
        std::vector<NamedEntry> lines;
        for (const std::size_t index : first_in_order(entries, group, first_count)) {
            lines.push_back({entries[index], platform::name_text(entries[index].name)});
        }
        first(std::move(lines));
    }
    std::vector<QString> texts = texts_of(entries);
    NameKeys keys(texts, group);
    std::vector<NamedEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t index : keys.all()) {
        sorted.push_back({std::move(entries[index]), std::move(texts[index])});
    }
    return sorted;
}

}  // namespace morvane
