// A regular file's bytes copied between two open files: by the kernel where it can, holes kept
// as holes, with a read and write loop where nothing else is possible or where the bytes are
// hashed on their way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/folder.h"
#include "platform/posix/entries.h"

namespace morvane::platform {

namespace {

using posix::last_error;

constexpr std::size_t kBuffer = 1 << 17;

bool refused_by_kernel(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EPERM;
}

struct Copied {
    std::error_code error;
    off_t bytes = 0;  // short of the length where the source ended first
};

// The bytes of [from, from + length) at the same offsets in `out`. Without a hash the kernel
// copies (and may share extents) where it can; pread and pwrite otherwise.
Copied copy_range(int in, int out, off_t from, off_t length, ContentHash* hash) {
    off_t in_at = from;
    off_t out_at = from;
    const off_t end = from + length;
#ifdef __linux__
    while (hash == nullptr && in_at < end) {
        const ssize_t put =
            ::copy_file_range(in, &in_at, out, &out_at, static_cast<size_t>(end - in_at), 0);
        if (put > 0) {
            continue;  // both offsets moved on
        }
        if (put == 0) {
            return {{}, in_at - from};  // the file shrank meanwhile
        }
        if (errno == EINTR) {
            continue;
        }
        if (!refused_by_kernel(errno)) {
            return {last_error(), in_at - from};
        }
        break;
    }
#endif
    if (in_at == end) {
        return {{}, length};  // the kernel copied it all: no buffer is wanted
    }
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    while (in_at < end) {
        const ssize_t got = ::pread(
            in, buffer.get(), static_cast<size_t>(std::min<off_t>(end - in_at, kBuffer)), in_at);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {last_error(), in_at - from};
        }
        if (hash != nullptr) {
            hash->add(buffer.get(), static_cast<std::size_t>(got));
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(out, buffer.get() + done, static_cast<size_t>(got - done), out_at);
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return {last_error(), in_at - from};
            }
            done += put;
            out_at += put;
        }
        in_at += got;
    }
    return {{}, in_at - from};
}

// Only the data regions of a file with holes, then its full length: a 2 GiB file with 12 KiB
// written stays 12 KiB on disk. nullopt where the file system cannot say where its holes are.
std::optional<std::error_code> copy_data_regions(int in, int out, off_t size, ContentHash* hash) {
    off_t at = 0;
    while (at < size) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) {
                if (at == 0 && errno == EINVAL) {
                    return std::nullopt;
                }
                return last_error();
            }
            data = size;  // only a hole is left
        }
        data = std::min(data, size);
        off_t hole = data < size ? ::lseek(in, data, SEEK_HOLE) : size;
        hole = hole < 0 ? size : std::min(hole, size);
        if (hash != nullptr) {
            hash->add_zeros(static_cast<std::size_t>(data - at));
        }
        const Copied copied = copy_range(in, out, data, hole - data, hash);
        if (copied.error) {
            return copied.error;
        }
        if (hash != nullptr) {
            // What the source no longer had reads as the hole the length leaves.
            hash->add_zeros(static_cast<std::size_t>(hole - data - copied.bytes));
        }
        at = hole;
    }
    if (::ftruncate(out, size) != 0) {
        return last_error();
    }
    return std::error_code{};
}

}  // namespace

std::error_code copy_content(const InFile& in, const OutFile& out, ContentHash* hash) {
    const off_t size = static_cast<off_t>(in.state().stamp.size);
    if (in.state().sparse) {
        if (const std::optional<std::error_code> sparse =
                copy_data_regions(in.handle(), out.handle(), size, hash)) {
            return *sparse;
        }
    }
    const Copied copied = copy_range(in.handle(), out.handle(), 0, size, hash);
    if (copied.error) {
        return copied.error;
    }
    if (copied.bytes < size) {
        // The source shrank meanwhile: the copy keeps the length it was opened with.
        if (hash != nullptr) {
            hash->add_zeros(static_cast<std::size_t>(size - copied.bytes));
        }
        if (::ftruncate(out.handle(), size) != 0) {
            return last_error();
        }
    }
    return {};
}

std::error_code read_pieces(const InFile& in, const PieceTaker& take) {
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    // A regular file's short read is its end: where that end is the length it was opened with,
    // no further read is made only to hear it again (a file that grew reads on).
    const bool regular = in.state().kind == EntryKind::File;
    const auto opened_length = static_cast<off_t>(in.state().stamp.size);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(in.handle(), buffer.get(), kBuffer, at);
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        if (std::error_code error = take(buffer.get(), static_cast<std::size_t>(got))) {
            return error;
        }
        at += got;
        if (regular && static_cast<std::size_t>(got) < kBuffer && at == opened_length) {
            return {};
        }
    }
}

Result<std::size_t> read_at(const InFile& in, std::uint64_t offset, char* buffer,
                            std::size_t size) {
    for (;;) {
        const ssize_t got = ::pread(in.handle(), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return last_error();
        }
    }
}

std::error_code write_piece(const OutFile& out, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(out.handle(), data, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return {};
}

}  // namespace morvane::platform
