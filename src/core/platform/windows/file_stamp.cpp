#include "platform/file_stamp.h"

#include <windows.h>

#include <QCryptographicHash>
#include <array>

#include "platform/windows/long_path.h"

namespace morvane::platform {

namespace {

bool is_plain_file(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

std::int64_t ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

std::uint64_t size_of(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

std::int64_t settled_limit() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return ticks(now) - 2 * 10'000'000;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(windows::system_path(path).c_str(), GetFileExInfoStandard, &data) ||
        !is_plain_file(data.dwFileAttributes)) {
        return std::nullopt;
    }
    return FileStamp{size_of(data.nFileSizeHigh, data.nFileSizeLow), ticks(data.ftLastWriteTime)};
}

std::optional<FileDigest> file_digest(const std::filesystem::path& path) {
    // The entry itself: a link is opened as the link, then refused below.
    const HANDLE in = ::CreateFileW(
        windows::system_path(path).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<FileDigest> digest;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(in) == FILE_TYPE_DISK && ::GetFileInformationByHandle(in, &info) &&
        is_plain_file(info.dwFileAttributes)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::array<char, 64 * 1024> buffer{};
        DWORD got = 0;
        bool whole = true;
        while ((whole = ::ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                                   nullptr) != 0) &&
               got > 0) {
            hash.addData(QByteArrayView(buffer.data(), got));
        }
        if (whole) {
            digest = FileDigest{
                {size_of(info.nFileSizeHigh, info.nFileSizeLow), ticks(info.ftLastWriteTime)},
                hash.result()};
        }
    }
    ::CloseHandle(in);
    return digest;
}

}  // namespace morvane::platform
