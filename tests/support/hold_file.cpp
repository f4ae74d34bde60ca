// Holds a file open as a game client does, sharing reading only, until its standard input ends:
// prints "held" once the file is open. Windows only.
#include <windows.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        return 2;
    }
    const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
    ::CloseHandle(file);
    return 0;
}
