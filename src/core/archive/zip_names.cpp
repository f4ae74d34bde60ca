#include "archive/zip_names.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>

namespace morvane::archive {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLongestComment = 0xffff;
// The names of a directory larger than this are not looked at: the import's own limits refuse
// such an archive long before its names matter.
constexpr std::uint64_t kLargestDirectory = 64u << 20;

std::uint64_t little(const QByteArray& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<qsizetype>(at + i)]);
    }
    return value;
}

std::optional<QByteArray> read(const platform::InFile& file, std::uint64_t at, std::uint64_t size) {
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    const platform::Result<std::size_t> got =
        platform::read_at(file, at, bytes.data(), static_cast<std::size_t>(size));
    if (!got || *got != size) {
        return std::nullopt;
    }
    return bytes;
}

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Where the central directory lies, from the end record (and ZIP64's, where the end record
// says its fields overflowed).
std::optional<Directory> find_directory(const platform::InFile& file) {
    const std::uint64_t length = file.state().stamp.size;
    if (length < kEndSize) {
        return std::nullopt;
    }
    const std::uint64_t tail = std::min<std::uint64_t>(length, kEndSize + kLongestComment);
    const std::optional<QByteArray> end = read(file, length - tail, tail);
    if (!end) {
        return std::nullopt;
    }
    for (std::size_t at = static_cast<std::size_t>(tail - kEndSize) + 1; at-- > 0;) {
        if (little(*end, at, 4) != kEndOfDirectory) {
            continue;
        }
        Directory directory{little(*end, at + 16, 4), little(*end, at + 12, 4)};
        const std::uint64_t record = length - tail + at;
        if (directory.offset == 0xffffffff && record >= 20) {
            const std::optional<QByteArray> locator = read(file, record - 20, 20);
            if (!locator || little(*locator, 0, 4) != kZip64Locator) {
                return std::nullopt;
            }
            const std::optional<QByteArray> end64 = read(file, little(*locator, 8, 8), 56);
            if (!end64 || little(*end64, 0, 4) != kZip64End) {
                return std::nullopt;
            }
            directory = {little(*end64, 48, 8), little(*end64, 40, 8)};
        }
        return directory;
    }
    return std::nullopt;
}

bool plain_ascii(const QByteArray& name) {
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool valid_utf8(const QByteArray& name) {
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(name[at]); };
    for (qsizetype at = 0; at < name.size();) {
        const unsigned char lead = byte(at);
        int more = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            more = 1;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            more = 2;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (at + more >= name.size()) {  // cut short
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if ((byte(at + i) & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (byte(at + i) & 0x3f);
        }
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        at += 1 + more;
    }
    return true;
}

}  // namespace

std::optional<std::string> unflagged_names_charset(const platform::InFile& file) {
    const std::optional<Directory> directory = find_directory(file);
    if (!directory || directory->size > kLargestDirectory ||
        directory->offset + directory->size > file.state().stamp.size) {
        return std::nullopt;
    }
    const std::optional<QByteArray> entries = read(file, directory->offset, directory->size);
    if (!entries) {
        return std::nullopt;
    }
    bool any = false;
    for (std::size_t at = 0; at + 46 <= directory->size;) {
        if (little(*entries, at, 4) != kDirectoryEntry) {
            break;
        }
        const auto flags = static_cast<std::uint16_t>(little(*entries, at + 8, 2));
        const std::size_t name_length = little(*entries, at + 28, 2);
        const std::size_t next =
            at + 46 + name_length + little(*entries, at + 30, 2) + little(*entries, at + 32, 2);
        if (at + 46 + name_length > directory->size) {
            break;
        }
        const QByteArray name =
            entries->mid(static_cast<qsizetype>(at + 46), static_cast<qsizetype>(name_length));
        if ((flags & kUtf8Flag) == 0 && !plain_ascii(name)) {
            if (!valid_utf8(name)) {
                return "CP850";
            }
            any = true;
        }
        at = next;
    }
    return any ? std::optional<std::string>("UTF-8") : std::nullopt;
}

}  // namespace morvane::archive
