// Another program listening at the instance's socket: `fake_listener MODE PATH` answers every
// start that connects with garbage, with silence, or by closing at once, until it is killed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fake_listener garbage|silence|close PATH\n");
        return 2;
    }
    const std::string mode = argv[1];
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[2], sizeof address.sun_path - 1);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server, 16) != 0) {
        std::perror("fake_listener");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    std::vector<int> kept;  // silent connections stay open, as a hung program's would
    for (;;) {
        const int client = ::accept(server, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        if (mode == "garbage") {
            const char garbage[] = "4242 0123456789abcdef\nnot a proof at all\n";
            [[maybe_unused]] const auto written = ::write(client, garbage, sizeof garbage - 1);
            kept.push_back(client);
        } else if (mode == "silence") {
            kept.push_back(client);
        } else {
            ::close(client);
        }
    }
}
