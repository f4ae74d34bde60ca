#include "platform/startup.h"

#include <windows.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

namespace morvane::platform {

namespace {

bool platform_set_here = false;

void attach_parent_console() {
    // A parent that redirected our output has given us handles already; keep them.
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetFileType(out) != FILE_TYPE_UNKNOWN) {
        return;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;  // started from Explorer: nothing to write to, as before
    }
    std::FILE* ignored = nullptr;
    ::freopen_s(&ignored, "CONOUT$", "w", stdout);
    ::freopen_s(&ignored, "CONOUT$", "w", stderr);
}

bool platform_chosen(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
}

// The setup and the uninstaller look for this name to know the program is open (a window's title
// is also Explorer's, on the install folder). The system closes the handle when the process ends,
// however it ends: it is held for the whole run and never closed here.
void hold_running_mark() {
    static const HANDLE running =
        ::CreateMutexW(nullptr, FALSE, L"Local\\MorvaneBotManager.Aberto");
    Q_UNUSED(running);
}

}  // namespace

void prepare_process(int argc, char* argv[]) {
    hold_running_mark();
    attach_parent_console();
#ifdef QT_STATIC
    // Every plugin this program uses is built into it. Without this, Qt would also look for
    // plugin DLLs under the path it was configured with, a folder any user may create on the
    // system drive.
    QCoreApplication::setLibraryPaths({});
#endif
    // The GDI font engine of this Qt crashed at start under wine while mapping the help text's
    // characters; DirectWrite, the default of later Qt versions, draws the same fonts.
    if (!platform_chosen(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("windows:fontengine=directwrite"));
        platform_set_here = true;
    }
}

void application_started() {
    if (platform_set_here) {
        qunsetenv("QT_QPA_PLATFORM");
    }
}

// DirectWrite knows the system's fonts without reading anything at start.
std::future<void> prepare_fonts_ahead() {
    return {};
}

}  // namespace morvane::platform
