/*
 * Turns an error code into text for the user, choosing the source by category: Windows codes go to
 * FormatMessageW, errno values to strerror, and the rest to their own category's message.
 */
#include "platform/error_text.h"

#include <windows.h>

#include <cstring>

namespace morvane::platform {

namespace {

// std::error_code::message() is in the ANSI code page here, which garbles Portuguese text.
QString windows_message(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address into `text`, hence
    // the cast and the LocalFree below.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return QStringLiteral("erro %1").arg(code);
    }
    // System messages end in a line break, which trimmed() drops.
    QString message = QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed();
    ::LocalFree(text);
    return message;
}

}  // namespace

QString error_text(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return windows_message(static_cast<DWORD>(error.value()));
    }
    if (error.category() == std::generic_category()) {
        return QString::fromLocal8Bit(std::strerror(error.value()));
    }
    return QString::fromLocal8Bit(error.message().c_str());
}

}  // namespace morvane::platform
