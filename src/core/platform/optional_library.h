// The libraries only some commands need: the archives' (libarchive) and the merge's (libgit2).
// On POSIX the program does not link them, so that a start loads neither with their own dozen
// libraries: each is opened the first time a command calls one of its functions. On Windows they
// are built into the program, and always there.
#pragma once

#include <QString>
#include <bit>

namespace morvane::platform {

enum class OptionalLibrary { Archive, Merge };

// Why `library` cannot be had (its file and the loader's words), loading it where it is not yet;
// empty once it is there. A command calls this before it uses the library.
QString library_failure(OptionalLibrary library);

// (POSIX) The function `name` of `library`, looked up once by its caller. A library that cannot
// be had ends the program with its reason: every command asks library_failure first, so that a
// user never reaches this.
void* library_function(OptionalLibrary library, const char* name);

}  // namespace morvane::platform

// (POSIX) The function `name` of `library` (an OptionalLibrary), of the type of its declaration,
// looked up once.
#define MORVANE_LIBRARY_CALL(library, name)                                       \
    ([] {                                                                         \
        static const auto found =                                                 \
            std::bit_cast<decltype(&::name)>(morvane::platform::library_function( \
                morvane::platform::OptionalLibrary::library, #name));             \
        return found;                                                             \
    }())
