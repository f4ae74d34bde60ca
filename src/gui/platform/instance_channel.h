// The channel between two starts of the tool: lines one way, lines back. POSIX: a Unix socket in
// the user's own folder, with the system's calls alone (the start loads no network library for
// it); Windows: a named pipe, with the toolkit's local sockets.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace morvane::platform {

// Answers on a thread of its own: each line a client sends (its end and surrounding blanks taken
// off) is given to `answer`, and what that returns, where not empty, is written back. A line of
// more than 1024 bytes, or a client that keeps its connection idle, is dropped.
class ChannelServer {
public:
    using Answer = std::function<QByteArray(const QByteArray& line)>;

    // Listens under `name` (a socket's path (POSIX), a pipe's name (Windows)), reachable by the
    // user's own programs alone; whatever was left under it goes first. Null where it cannot.
    static std::unique_ptr<ChannelServer> listen(const QString& name, Answer answer);

    ChannelServer(const ChannelServer&) = delete;
    ChannelServer& operator=(const ChannelServer&) = delete;
    ~ChannelServer();  // stops answering, and takes its name away

    struct State;

private:
    explicit ChannelServer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A start's side: blocking calls, each within its own time.
class ChannelClient {
public:
    // Null where nothing listens under `name` within `timeout_ms`.
    static std::unique_ptr<ChannelClient> connect(const QString& name, int timeout_ms);

    ChannelClient(const ChannelClient&) = delete;
    ChannelClient& operator=(const ChannelClient&) = delete;
    ~ChannelClient();

    // Whether all of `bytes` went out in time.
    bool send(const QByteArray& bytes, int timeout_ms);
    // The next line (at most 1024 bytes, without its end), or nullopt where none came in time or
    // the other side closed first.
    std::optional<QByteArray> read_line(int timeout_ms);

    struct State;

private:
    explicit ChannelClient(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace morvane::platform
