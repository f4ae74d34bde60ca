// A regular file's bytes copied between two open files: by the kernel where it can, holes kept
// as holes, with a read and write loop where nothing else is possible.
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "platform/posix/entries.h"

namespace morvane::platform {

namespace {

using posix::last_error;

bool refused_by_kernel(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EPERM;
}

// The bytes of [from, from + length) at the same offsets in `out`. The kernel copies (and may
// share extents) where it can; pread and pwrite where copy_file_range is refused (another file
// system, an old kernel).
std::error_code copy_range(int in, int out, off_t from, off_t length) {
    off_t in_at = from;
    off_t out_at = from;
    const off_t end = from + length;
#ifdef __linux__
    while (in_at < end) {
        const ssize_t put =
            ::copy_file_range(in, &in_at, out, &out_at, static_cast<size_t>(end - in_at), 0);
        if (put > 0) {
            continue;  // both offsets moved on
        }
        if (put == 0) {
            return {};  // the file shrank meanwhile
        }
        if (errno == EINTR) {
            continue;
        }
        if (!refused_by_kernel(errno)) {
            return last_error();
        }
        break;
    }
#endif
    std::array<char, 1 << 16> buffer{};
    while (in_at < end) {
        const ssize_t got =
            ::pread(in, buffer.data(),
                    static_cast<size_t>(std::min<off_t>(end - in_at, buffer.size())), in_at);
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(out, buffer.data() + done, static_cast<size_t>(got - done), out_at);
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return last_error();
            }
            done += put;
            out_at += put;
        }
        in_at += got;
    }
    return {};
}

// Only the data regions of a file with holes, then its full length: a 2 GiB file with 12 KiB
// written stays 12 KiB on disk. False where the file system cannot say where its holes are.
std::optional<std::error_code> copy_data_regions(int in, int out, off_t size) {
    off_t at = 0;
    while (at < size) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {
                break;  // only a hole is left
            }
            if (at == 0 && errno == EINVAL) {
                return std::nullopt;
            }
            return last_error();
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) {
            hole = size;
        }
        if (std::error_code error = copy_range(in, out, data, hole - data)) {
            return error;
        }
        at = hole;
    }
    if (::ftruncate(out, size) != 0) {
        return last_error();
    }
    return std::error_code{};
}

}  // namespace

std::error_code posix::copy_contents(int in, const struct stat& info, int out) {
    // A file occupies fewer blocks than its length only when it has holes.
    const bool has_holes = info.st_blocks * 512 < info.st_size;
    std::error_code error;
    if (const std::optional<std::error_code> sparse =
            has_holes ? copy_data_regions(in, out, info.st_size) : std::nullopt) {
        error = *sparse;
    } else {
        error = copy_range(in, out, 0, info.st_size);
    }
    if (error) {
        return error;
    }
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    if (::fchmod(out, info.st_mode & 07777) != 0 || ::futimens(out, times.data()) != 0) {
        return last_error();
    }
    return {};
}

}  // namespace morvane::platform
