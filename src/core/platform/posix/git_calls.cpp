// libgit2's functions the tool calls, each passed on to the library, which is opened the first
// time one is called (see optional_library.h). The declarations are the library's own headers':
// a function whose parameters differ from them does not compile.
#include <git2.h>

#include "platform/optional_library.h"

#define MORVANE_CALL(name) MORVANE_LIBRARY_CALL(Merge, name)

extern "C" {

int git_libgit2_init() {
    return MORVANE_CALL(git_libgit2_init)();
}

int git_blob_data_is_binary(const char* a0, size_t a1) {
    return MORVANE_CALL(git_blob_data_is_binary)(a0, a1);
}

int git_merge_file(git_merge_file_result* a0, const git_merge_file_input* a1,
                   const git_merge_file_input* a2, const git_merge_file_input* a3,
                   const git_merge_file_options* a4) {
    return MORVANE_CALL(git_merge_file)(a0, a1, a2, a3, a4);
}

void git_merge_file_result_free(git_merge_file_result* a0) {
    MORVANE_CALL(git_merge_file_result_free)(a0);
}

int git_diff_buffers(const void* a0, size_t a1, const char* a2, const void* a3, size_t a4,
                     const char* a5, const git_diff_options* a6, git_diff_file_cb a7,
                     git_diff_binary_cb a8, git_diff_hunk_cb a9, git_diff_line_cb a10, void* a11) {
    return MORVANE_CALL(git_diff_buffers)(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11);
}

}  // extern "C"
