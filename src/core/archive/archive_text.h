// Entry names to and from libarchive as text. POSIX libarchive converts names through the
// thread's locale, which may be "C" in a program started without one: while an `ArchiveText` is
// alive the thread uses UTF-8, so that every name reads and writes whole. Windows libarchive
// speaks UTF-16 and needs nothing.
#pragma once

#include <QString>
#include <filesystem>

struct archive;
struct archive_entry;

namespace morvane::archive {

class ArchiveText {
public:
    ArchiveText();
    ~ArchiveText();
    ArchiveText(const ArchiveText&) = delete;
    ArchiveText& operator=(const ArchiveText&) = delete;

private:
    void* previous_ = nullptr;  // locale_t, kept out of this header; unused on Windows
    void* utf8_ = nullptr;
};

QString entry_name(::archive_entry* entry);
QString entry_link_target(::archive_entry* entry);
void set_entry_name(::archive_entry* entry, const QString& name);
void set_entry_link_target(::archive_entry* entry, const QString& target);

}  // namespace morvane::archive
