#include "platform/file_browser.h"

// shellapi.h needs what windows.h defines first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <QCoreApplication>
#include <QProcess>

#include "platform/launcher.h"

namespace morvane::platform {

void open_in_file_browser(const std::filesystem::path& folder, std::function<void()> failed) {
    launch({QStringLiteral("explorer"),
            {},
            false,
            [arguments = explorer_arguments(folder)](QProcess& process) {
                process.setNativeArguments(arguments);
            }},
           std::move(failed));
}

void open_in_web_browser(const QUrl& url, std::function<void()> failed) {
    // What the shell does for an address typed into Run: the user's default browser. Above 32
    // is success.
    const std::wstring address = url.toString(QUrl::FullyEncoded).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(failed),
                                  Qt::QueuedConnection);
    }
}

}  // namespace morvane::platform
