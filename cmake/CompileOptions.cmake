# Every target links this one interface target instead of setting global flags.
add_library(morvane_options INTERFACE)

if(MSVC)
    # The Portuguese literals are UTF-8.
    target_compile_options(morvane_options INTERFACE /utf-8 /permissive- /W4)
else()
    target_compile_options(morvane_options INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
endif()

if(UNIX AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # Optimised builds as Debian builds its packages (-O2, not CMake's -O3), each function in a
    # section of its own and those no call reaches left out: the system maps a program's pages
    # as a whole around each first use, so a smaller program is less memory from the first
    # frame on.
    set(optimised $<CONFIG:Release,RelWithDebInfo>)
    target_compile_options(morvane_options INTERFACE
        $<${optimised}:-O2 -ffunction-sections -fdata-sections>)
    target_link_options(morvane_options INTERFACE $<${optimised}:-Wl,--gc-sections>)
endif()

if(WIN32)
    target_compile_definitions(morvane_options INTERFACE NOMINMAX UNICODE _UNICODE)
endif()

if(MINGW)
    # One .exe with no runtime DLLs beside it: libstdc++, libgcc and winpthread linked in.
    target_link_options(morvane_options INTERFACE -static $<$<CONFIG:Release>:-s>)
    # The same source gives the same .exe: no time stamp in its header, no folder of the
    # building machine in its texts.
    target_compile_options(morvane_options INTERFACE
        -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
        -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
    target_link_options(morvane_options INTERFACE -Wl,--no-insert-timestamp)
endif()

if(MORVANE_SANITIZE)
    if(MSVC)
        target_compile_options(morvane_options INTERFACE /fsanitize=address)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(morvane_options INTERFACE
            -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(morvane_options INTERFACE -fsanitize=address,undefined)
    endif()
endif()

# Every text of the program is spelt out as UTF-8 on purpose (QStringLiteral, fromUtf8): no
# implicit conversion between QString and char*. The test suites, which compare with literal
# texts throughout, are left without it.
add_library(morvane_strict_strings INTERFACE)
target_compile_definitions(morvane_strict_strings INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
