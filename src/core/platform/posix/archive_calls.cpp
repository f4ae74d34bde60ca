// libarchive's functions the tool calls, each passed on to the library, which is opened the first
// time one is called (see optional_library.h). The declarations are the library's own headers':
// a function whose parameters differ from them does not compile.
#include <archive.h>
#include <archive_entry.h>

#include <cstdarg>
#include <cstdio>

#include "platform/optional_library.h"

#define MORVANE_CALL(name) MORVANE_LIBRARY_CALL(Archive, name)

extern "C" {

__LA_MODE_T archive_entry_filetype(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_filetype)(a0);
}

void archive_entry_free(struct archive_entry* a0) {
    MORVANE_CALL(archive_entry_free)(a0);
}

const char* archive_entry_hardlink(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_hardlink)(a0);
}

int archive_entry_is_data_encrypted(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_is_data_encrypted)(a0);
}

int archive_entry_is_encrypted(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_is_encrypted)(a0);
}

time_t archive_entry_mtime(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_mtime)(a0);
}

int archive_entry_mtime_is_set(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_mtime_is_set)(a0);
}

long archive_entry_mtime_nsec(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_mtime_nsec)(a0);
}

struct archive_entry* archive_entry_new() {
    return MORVANE_CALL(archive_entry_new)();
}

const char* archive_entry_pathname(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_pathname)(a0);
}

const char* archive_entry_pathname_utf8(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_pathname_utf8)(a0);
}

__LA_MODE_T archive_entry_perm(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_perm)(a0);
}

void archive_entry_set_filetype(struct archive_entry* a0, unsigned int a1) {
    MORVANE_CALL(archive_entry_set_filetype)(a0, a1);
}

void archive_entry_set_mtime(struct archive_entry* a0, time_t a1, long a2) {
    MORVANE_CALL(archive_entry_set_mtime)(a0, a1, a2);
}

void archive_entry_set_perm(struct archive_entry* a0, __LA_MODE_T a1) {
    MORVANE_CALL(archive_entry_set_perm)(a0, a1);
}

void archive_entry_set_size(struct archive_entry* a0, la_int64_t a1) {
    MORVANE_CALL(archive_entry_set_size)(a0, a1);
}

la_int64_t archive_entry_size(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_size)(a0);
}

int archive_entry_size_is_set(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_size_is_set)(a0);
}

const char* archive_entry_symlink(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_symlink)(a0);
}

const char* archive_entry_symlink_utf8(struct archive_entry* a0) {
    return MORVANE_CALL(archive_entry_symlink_utf8)(a0);
}

int archive_entry_update_pathname_utf8(struct archive_entry* a0, const char* a1) {
    return MORVANE_CALL(archive_entry_update_pathname_utf8)(a0, a1);
}

int archive_entry_update_symlink_utf8(struct archive_entry* a0, const char* a1) {
    return MORVANE_CALL(archive_entry_update_symlink_utf8)(a0, a1);
}

const char* archive_error_string(struct archive* a0) {
    return MORVANE_CALL(archive_error_string)(a0);
}

la_int64_t archive_filter_bytes(struct archive* a0, int a1) {
    return MORVANE_CALL(archive_filter_bytes)(a0, a1);
}

la_ssize_t archive_read_data(struct archive* a0, void* a1, size_t a2) {
    return MORVANE_CALL(archive_read_data)(a0, a1, a2);
}

int archive_read_free(struct archive* a0) {
    return MORVANE_CALL(archive_read_free)(a0);
}

struct archive* archive_read_new() {
    return MORVANE_CALL(archive_read_new)();
}

int archive_read_next_header(struct archive* a0, struct archive_entry** a1) {
    return MORVANE_CALL(archive_read_next_header)(a0, a1);
}

int archive_read_open1(struct archive* a0) {
    return MORVANE_CALL(archive_read_open1)(a0);
}

int archive_read_set_callback_data(struct archive* a0, void* a1) {
    return MORVANE_CALL(archive_read_set_callback_data)(a0, a1);
}

int archive_read_set_format_option(struct archive* a0, const char* a1, const char* a2,
                                   const char* a3) {
    return MORVANE_CALL(archive_read_set_format_option)(a0, a1, a2, a3);
}

int archive_read_set_read_callback(struct archive* a0, archive_read_callback* a1) {
    return MORVANE_CALL(archive_read_set_read_callback)(a0, a1);
}

int archive_read_set_seek_callback(struct archive* a0, archive_seek_callback* a1) {
    return MORVANE_CALL(archive_read_set_seek_callback)(a0, a1);
}

int archive_read_set_skip_callback(struct archive* a0, archive_skip_callback* a1) {
    return MORVANE_CALL(archive_read_set_skip_callback)(a0, a1);
}

int archive_read_support_filter_all(struct archive* a0) {
    return MORVANE_CALL(archive_read_support_filter_all)(a0);
}

int archive_read_support_format_7zip(struct archive* a0) {
    return MORVANE_CALL(archive_read_support_format_7zip)(a0);
}

int archive_read_support_format_rar(struct archive* a0) {
    return MORVANE_CALL(archive_read_support_format_rar)(a0);
}

int archive_read_support_format_rar5(struct archive* a0) {
    return MORVANE_CALL(archive_read_support_format_rar5)(a0);
}

int archive_read_support_format_tar(struct archive* a0) {
    return MORVANE_CALL(archive_read_support_format_tar)(a0);
}

int archive_read_support_format_zip(struct archive* a0) {
    return MORVANE_CALL(archive_read_support_format_zip)(a0);
}

int archive_write_close(struct archive* a0) {
    return MORVANE_CALL(archive_write_close)(a0);
}

la_ssize_t archive_write_data(struct archive* a0, const void* a1, size_t a2) {
    return MORVANE_CALL(archive_write_data)(a0, a1, a2);
}

int archive_write_free(struct archive* a0) {
    return MORVANE_CALL(archive_write_free)(a0);
}

int archive_write_header(struct archive* a0, struct archive_entry* a1) {
    return MORVANE_CALL(archive_write_header)(a0, a1);
}

struct archive* archive_write_new() {
    return MORVANE_CALL(archive_write_new)();
}

int archive_write_open2(struct archive* a0, void* a1, archive_open_callback* a2,
                        archive_write_callback* a3, archive_close_callback* a4,
                        archive_free_callback* a5) {
    return MORVANE_CALL(archive_write_open2)(a0, a1, a2, a3, a4, a5);
}

int archive_write_set_bytes_in_last_block(struct archive* a0, int a1) {
    return MORVANE_CALL(archive_write_set_bytes_in_last_block)(a0, a1);
}

int archive_write_set_format_option(struct archive* a0, const char* a1, const char* a2,
                                    const char* a3) {
    return MORVANE_CALL(archive_write_set_format_option)(a0, a1, a2, a3);
}

int archive_write_set_format_zip(struct archive* a0) {
    return MORVANE_CALL(archive_write_set_format_zip)(a0);
}

// The one with a format: written out here, passed on whole.
void archive_set_error(struct archive* a0, int a1, const char* a2, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, a2);
    std::vsnprintf(text, sizeof text, a2, arguments);
    va_end(arguments);
    MORVANE_CALL(archive_set_error)(a0, a1, "%s", text);
}

}  // extern "C"
