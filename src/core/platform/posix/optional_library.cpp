#include "platform/optional_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace morvane::platform {

namespace {

struct Opened {
    void* handle = nullptr;
    QString failure;
};

Opened open_library(const char* soname) {
    // Resolved whole at once: a library missing a part of itself says so now, not mid-command.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return {nullptr, QStringLiteral("não foi possível carregar %1: %2")
                             .arg(QString::fromLatin1(soname),
                                  reason != nullptr ? QString::fromLocal8Bit(reason)
                                                    : QStringLiteral("motivo desconhecido"))};
    }
    return {handle, {}};
}

// Opened once, by whichever thread asks first; kept for the program's life.
const Opened& opened(OptionalLibrary library) {
    if (library == OptionalLibrary::Archive) {
        static const Opened archive = open_library(MORVANE_LIBARCHIVE_SONAME);
        return archive;
    }
    static const Opened merge = open_library(MORVANE_LIBGIT2_SONAME);
    return merge;
}

[[noreturn]] void end_with(const QString& reason) {
    std::fprintf(stderr, "morvane-bot-manager: %s\n", reason.toLocal8Bit().constData());
    std::abort();
}

}  // namespace

QString library_failure(OptionalLibrary library) {
    return opened(library).failure;
}

void* library_function(OptionalLibrary library, const char* name) {
    const Opened& found = opened(library);
    if (found.handle == nullptr) {
        end_with(found.failure);
    }
    void* function = ::dlsym(found.handle, name);
    if (function == nullptr) {
        end_with(QStringLiteral("%1 não existe na biblioteca").arg(QString::fromLatin1(name)));
    }
    return function;
}

}  // namespace morvane::platform
