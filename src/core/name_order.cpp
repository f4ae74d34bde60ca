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

using NativeUnit = platform::NativeName::value_type;

char16_t lowered_ascii(NativeUnit unit) {
    const auto code = static_cast<char16_t>(unit);
    return code >= u'A' && code <= u'Z' ? static_cast<char16_t>(code + 32) : code;
}

bool is_ascii(const platform::NativeName& native) {
    return std::all_of(native.begin(), native.end(), [](NativeUnit unit) {
        return static_cast<std::make_unsigned_t<NativeUnit>>(unit) < 0x80;
    });
}

// The exact order of two native names' texts; ASCII units are their own code points.
int compare_exact_native(const platform::NativeName& a, const platform::NativeName& b) {
    if (is_ascii(a) && is_ascii(b)) {
        const int order = a.compare(b);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    return compare_exact(platform::name_text(a), platform::name_text(b));
}

using Group = std::function<int(const QString&)>;

// A name's key as a comparison reads it: an ASCII name's own units, lowered as they are read, or a
// key made from its decoded text.
struct KeyView {
    const NativeUnit* own;  // the ASCII name's units, or null where `key` holds the key
    const char16_t* key;
    std::uint32_t size;

    char16_t unit(std::uint32_t i) const { return own != nullptr ? lowered_ascii(own[i]) : key[i]; }
};

// The order of two keys of `size_a` and `size_b` units, read by `a` and `b`.
template <typename UnitA, typename UnitB>
int compare_units(std::uint32_t size_a, std::uint32_t size_b, UnitA a, UnitB b) {
    const std::uint32_t common = std::min(size_a, size_b);
    for (std::uint32_t i = 0; i < common; ++i) {
        const char16_t x = a(i);
        const char16_t y = b(i);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return size_a == size_b ? 0 : (size_a < size_b ? -1 : 1);
}

int compare_keys(const KeyView& a, const KeyView& b) {
    if (a.own != nullptr && b.own != nullptr) {
        // Two ASCII names, the common case: no question per unit of where it lies.
        return compare_units(
            a.size, b.size, [&a](std::uint32_t i) { return lowered_ascii(a.own[i]); },
            [&b](std::uint32_t i) { return lowered_ascii(b.own[i]); });
    }
    return compare_units(
        a.size, b.size, [&a](std::uint32_t i) { return a.unit(i); },
        [&b](std::uint32_t i) { return b.unit(i); });
}

KeyView view_of(const platform::NativeName& name, const std::u16string& key) {
    return key.empty() ? KeyView{name.data(), nullptr, static_cast<std::uint32_t>(name.size())}
                       : KeyView{nullptr, key.data(), static_cast<std::uint32_t>(key.size())};
}

// One name as the sort sees it: an ASCII name by its own units, lowered as they are read (no
// key is made for it), any other by its key in the shared buffer of keys; with its group.
struct KeySpan {
    const NativeUnit* own;  // the ASCII name's units, or null where the key is in the buffer
    std::uint32_t begin;    // where its key begins in the buffer
    std::uint32_t size;
    std::uint32_t index;
    int group;
};

// The keys of every name and the spans that order them: a listing of 100,000 names then makes a
// few allocations instead of 100,000, and its ASCII names (most) are never copied. Names equal
// but for case are told apart by `exact`, given two names' indices.
class NameKeys {
public:
    NameKeys(const std::vector<QString>& names, const Group& group)
        : exact_([&names](std::uint32_t a, std::uint32_t b) {
              return compare_exact(names[a], names[b]);
          }) {
        std::size_t units = 0;
        for (const QString& name : names) {
            units += static_cast<std::size_t>(name.size());
        }
        keys_.reserve(units);  // lowering can lengthen a name only on the rare non-ASCII path
        spans_.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto begin = static_cast<std::uint32_t>(keys_.size());
            append_key(names[i], keys_);
            add_key(begin, i, group ? group(names[i]) : 0);
        }
    }

    // A listing's names: an ASCII one read where it is, any other decoded once for its key (and
    // every one where a group needs its text).
    NameKeys(const NativeNames& names, const Group& group)
        : exact_([&names](std::uint32_t a, std::uint32_t b) {
              return compare_exact_native(names.name_of(a), names.name_of(b));
          }) {
        spans_.reserve(names.count);
        for (std::size_t i = 0; i < names.count; ++i) {
            const platform::NativeName& name = names.name_of(i);
            if (!group && is_ascii(name)) {
                spans_.push_back({name.data(), 0, static_cast<std::uint32_t>(name.size()),
                                  static_cast<std::uint32_t>(i), 0});
                continue;
            }
            const QString text = platform::name_text(name);
            const auto begin = static_cast<std::uint32_t>(keys_.size());
            append_key(text, keys_);
            add_key(begin, i, group ? group(text) : 0);
        }
    }

    // The indices in order. The keys go before the indices are made: a long listing never holds
    // both.
    std::vector<std::size_t> all() && {
        std::sort(spans_.begin(), spans_.end(),
                  [this](const KeySpan& a, const KeySpan& b) { return in_order(a, b); });
        std::u16string().swap(keys_);
        std::vector<std::size_t> indices;
        indices.reserve(spans_.size());
        for (const KeySpan& span : spans_) {
            indices.push_back(span.index);
        }
        return indices;
    }

private:
    void add_key(std::uint32_t begin, std::size_t index, int group) {
        spans_.push_back({nullptr, begin, static_cast<std::uint32_t>(keys_.size()) - begin,
                          static_cast<std::uint32_t>(index), group});
    }

    KeyView view(const KeySpan& span) const {
        return {span.own, keys_.data() + span.begin, span.size};
    }

    // By group, by key, then by exact code points.
    bool in_order(const KeySpan& a, const KeySpan& b) const {
        if (a.group != b.group) {
            return a.group < b.group;
        }
        const int order = compare_keys(view(a), view(b));
        return order != 0 ? order < 0 : exact_(a.index, b.index) < 0;
    }

    std::function<int(std::uint32_t, std::uint32_t)> exact_;
    std::u16string keys_;
    std::vector<KeySpan> spans_;
};

}  // namespace

std::vector<std::size_t> order_by_name(const std::vector<QString>& names, const Group& group) {
    return NameKeys(names, group).all();
}

std::u16string native_key(const platform::NativeName& name) {
    std::u16string key;
    if (!is_ascii(name)) {
        append_key(platform::name_text(name), key);
    }
    return key;
}

bool comes_before(const platform::NativeName& a, const std::u16string& a_key,
                  const platform::NativeName& b, const std::u16string& b_key) {
    const int order = compare_keys(view_of(a, a_key), view_of(b, b_key));
    return order != 0 ? order < 0 : compare_exact_native(a, b) < 0;
}

std::vector<std::size_t> first_by_name(const NativeNames& names, std::size_t count) {
    // A heap of the first ones met so far, whose front is the last of them, in the order of
    // `comes_before`: the same as the whole listing's.
    struct Kept {
        std::size_t index;
        std::u16string key;
    };
    const auto before = [&names](const Kept& a, const Kept& b) {
        return comes_before(names.name_of(a.index), a.key, names.name_of(b.index), b.key);
    };
    std::vector<Kept> kept;
    kept.reserve(count);
    for (std::size_t i = 0; i < names.count && count > 0; ++i) {
        Kept next{i, native_key(names.name_of(i))};
        if (kept.size() == count) {
            if (!before(next, kept.front())) {
                continue;
            }
            std::pop_heap(kept.begin(), kept.end(), before);
            kept.pop_back();
        }
        kept.push_back(std::move(next));
        std::push_heap(kept.begin(), kept.end(), before);
    }
    std::sort_heap(kept.begin(), kept.end(), before);
    std::vector<std::size_t> indices;
    indices.reserve(kept.size());
    for (const Kept& first : kept) {
        indices.push_back(first.index);
    }
    return indices;
}

std::vector<NamedEntry> in_name_order(std::vector<platform::FolderEntry> entries,
                                      const Group& group) {
    std::vector<NamedEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t index : NameKeys(names_of(entries), group).all()) {
        QString text = platform::name_text(entries[index].name);
        sorted.push_back({std::move(entries[index]), std::move(text)});
    }
    return sorted;
}

}  // namespace morvane
