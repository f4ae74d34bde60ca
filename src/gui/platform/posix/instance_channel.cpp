#include "platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/folder.h"

namespace morvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype kLongestLine = 1024;
// A start answers within half a second: one that holds its connection this long without a whole
// line is no start of the tool, and must not keep the others out.
constexpr auto kIdleClient = std::chrono::seconds(5);
constexpr std::size_t kMostClients = 16;

std::optional<sockaddr_un> address_of(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits for `events` on `fd` until the deadline: whether they came.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, remaining_ms(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Takes the first line out of `buffer`, trimmed: nullopt while none is whole.
std::optional<QByteArray> take_line(QByteArray& buffer) {
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    QByteArray line = buffer.left(end).trimmed();
    buffer.remove(0, end + 1);
    return line;
}

}  // namespace

struct ChannelServer::State {
    QByteArray path;
    Held listening;
    Held wake_read;
    Held wake_write;
    Answer answer;
    std::thread thread;

    struct Client {
        Held fd;
        QByteArray buffer;
        Clock::time_point since;
    };

    void run() {
        std::vector<Client> clients;
        for (;;) {
            std::vector<pollfd> watched{{wake_read.get(), POLLIN, 0}};
            if (clients.size() < kMostClients) {
                watched.push_back({listening.get(), POLLIN, 0});
            }
            const std::size_t first_client = watched.size();
            auto soonest = Clock::now() + kIdleClient;
            for (const Client& client : clients) {
                watched.push_back({client.fd.get(), POLLIN, 0});
                soonest = std::min(soonest, client.since + kIdleClient);
            }
            if (::poll(watched.data(), watched.size(), remaining_ms(soonest) + 1) < 0 &&
                errno != EINTR) {
                return;
            }
            if (watched[0].revents != 0) {
                return;  // woken to end
            }
            std::vector<bool> keep(clients.size(), true);
            for (std::size_t at = 0; at < clients.size(); ++at) {
                if (watched[first_client + at].revents != 0) {
                    keep[at] = serve(clients[at]);
                }
                if (Clock::now() - clients[at].since > kIdleClient) {
                    keep[at] = false;
                }
            }
            std::vector<Client> kept;
            for (std::size_t at = 0; at < clients.size(); ++at) {
                if (keep[at]) {
                    kept.push_back(std::move(clients[at]));
                }
            }
            clients = std::move(kept);
            if (first_client == 2 && watched[1].revents != 0) {
                Held accepted(
                    ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (accepted.valid()) {
                    clients.push_back({std::move(accepted), {}, Clock::now()});
                }
            }
        }
    }

    // Reads what the client sent and answers each whole line: whether to keep it.
    bool serve(Client& client) {
        char bytes[kLongestLine];
        const ssize_t got = ::recv(client.fd.get(), bytes, sizeof bytes, 0);
        if (got < 0) {
            return errno == EINTR || errno == EAGAIN;
        }
        if (got == 0) {
            return false;  // it closed
        }
        client.buffer.append(bytes, got);
        while (std::optional<QByteArray> line = take_line(client.buffer)) {
            const QByteArray reply = answer(*line);
            // A reply is a few dozen bytes, which an empty socket always takes whole.
            if (!reply.isEmpty() &&
                ::send(client.fd.get(), reply.constData(), static_cast<size_t>(reply.size()),
                       MSG_NOSIGNAL | MSG_DONTWAIT) != reply.size()) {
                return false;
            }
        }
        return client.buffer.size() <= kLongestLine;  // no line of ours is that long
    }
};

std::unique_ptr<ChannelServer> ChannelServer::listen(const QString& name, Answer answer) {
    auto state = std::make_unique<State>();
    state->path = QFile::encodeName(name);
    state->answer = std::move(answer);
    const std::optional<sockaddr_un> address = address_of(state->path);
    int wake[2];
    if (!address || ::pipe2(wake, O_CLOEXEC) != 0) {
        return nullptr;
    }
    state->wake_read = Held(wake[0]);
    state->wake_write = Held(wake[1]);
    state->listening = Held(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!state->listening.valid()) {
        return nullptr;
    }
    ::unlink(state->path.constData());
    if (::bind(state->listening.get(), reinterpret_cast<const sockaddr*>(&*address),
               sizeof *address) != 0) {
        return nullptr;
    }
    // The folder is the user's alone already; the socket is too.
    if (::chmod(state->path.constData(), S_IRUSR | S_IWUSR) != 0 ||
        ::listen(state->listening.get(), SOMAXCONN) != 0) {
        ::unlink(state->path.constData());
        return nullptr;
    }
    State* running = state.get();
    state->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<ChannelServer>(new ChannelServer(std::move(state)));
}

ChannelServer::ChannelServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChannelServer::~ChannelServer() {
    const char end = 0;
    while (::write(state_->wake_write.get(), &end, 1) < 0 && errno == EINTR) {
    }
    state_->thread.join();
    ::unlink(state_->path.constData());
}

struct ChannelClient::State {
    Held fd;
    QByteArray buffer;
};

std::unique_ptr<ChannelClient> ChannelClient::connect(const QString& name, int timeout_ms) {
    const std::optional<sockaddr_un> address = address_of(QFile::encodeName(name));
    if (!address) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->fd = Held(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!state->fd.valid()) {
        return nullptr;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (::connect(state->fd.get(), reinterpret_cast<const sockaddr*>(&*address),
                      sizeof *address) == 0) {
            break;
        }
        // A listener whose queue is full takes no one now: asked again until the time is up.
        if (errno != EAGAIN && errno != EINTR) {
            return nullptr;
        }
        if (Clock::now() >= deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::unique_ptr<ChannelClient>(new ChannelClient(std::move(state)));
}

ChannelClient::ChannelClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChannelClient::~ChannelClient() = default;

bool ChannelClient::send(const QByteArray& bytes, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t wrote = ::send(state_->fd.get(), bytes.constData() + sent,
                                     static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += wrote;
        } else if ((errno != EAGAIN && errno != EINTR) ||
                   !wait_for(state_->fd.get(), POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

std::optional<QByteArray> ChannelClient::read_line(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (std::optional<QByteArray> line = take_line(state_->buffer)) {
            return line;
        }
        if (state_->buffer.size() > kLongestLine || !wait_for(state_->fd.get(), POLLIN, deadline)) {
            return std::nullopt;
        }
        char bytes[kLongestLine];
        const ssize_t got = ::recv(state_->fd.get(), bytes, sizeof bytes, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            return std::nullopt;
        }
        if (got > 0) {
            state_->buffer.append(bytes, got);
        }
    }
}

}  // namespace morvane::platform
