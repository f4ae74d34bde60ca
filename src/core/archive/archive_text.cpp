#include "archive/archive_text.h"

#include <archive.h>
#include <archive_entry.h>
#ifndef _WIN32
#include <locale.h>
#endif
namespace morvane::archive {

#ifdef _WIN32

ArchiveText::ArchiveText() = default;
ArchiveText::~ArchiveText() = default;

QString entry_name(::archive_entry* entry) {
    const wchar_t* name = archive_entry_pathname_w(entry);
    return name != nullptr ? QString::fromWCharArray(name) : QString();
}

QString entry_link_target(::archive_entry* entry) {
    const wchar_t* target = archive_entry_symlink_w(entry);
    return target != nullptr ? QString::fromWCharArray(target) : QString();
}

void set_entry_name(::archive_entry* entry, const QString& name) {
    archive_entry_copy_pathname_w(entry, reinterpret_cast<const wchar_t*>(name.utf16()));
}

void set_entry_link_target(::archive_entry* entry, const QString& target) {
    archive_entry_copy_symlink_w(entry, reinterpret_cast<const wchar_t*>(target.utf16()));
}

#else

ArchiveText::ArchiveText() {
    locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr)) {
        utf8_ = utf8;
        previous_ = ::uselocale(utf8);
    }
}

ArchiveText::~ArchiveText() {
    if (utf8_ != nullptr) {
        ::uselocale(static_cast<locale_t>(previous_));
        ::freelocale(static_cast<locale_t>(utf8_));
    }
}

QString entry_name(::archive_entry* entry) {
    if (const char* name = archive_entry_pathname_utf8(entry)) {
        return QString::fromUtf8(name);
    }
    const char* raw = archive_entry_pathname(entry);
    return raw != nullptr ? QString::fromLocal8Bit(raw) : QString();
}

QString entry_link_target(::archive_entry* entry) {
    if (const char* target = archive_entry_symlink_utf8(entry)) {
        return QString::fromUtf8(target);
    }
    const char* raw = archive_entry_symlink(entry);
    return raw != nullptr ? QString::fromLocal8Bit(raw) : QString();
}

void set_entry_name(::archive_entry* entry, const QString& name) {
    archive_entry_update_pathname_utf8(entry, name.toUtf8().constData());
}

void set_entry_link_target(::archive_entry* entry, const QString& target) {
    archive_entry_update_symlink_utf8(entry, target.toUtf8().constData());
}

#endif

}  // namespace morvane::archive
