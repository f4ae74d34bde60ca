#include "platform/instance_channel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace morvane::platform {

namespace {

constexpr qint64 kLongestLine = 1024;

// Lives on the channel's thread, where the pipe's events come.
class PipeServer : public QObject {
public:
    explicit PipeServer(ChannelServer::Answer answer) : answer_(std::move(answer)) {}

    bool listen(const QString& name) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &PipeServer::take);
        QLocalServer::removeServer(name);
        return server_->listen(name);
    }

private:
    void take() {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QLocalSocket* socket) {
        while (socket->canReadLine()) {
            const QByteArray reply = answer_(socket->readLine(kLongestLine).trimmed());
            if (!reply.isEmpty()) {
                socket->write(reply);
            }
        }
        if (socket->bytesAvailable() > kLongestLine) {
            socket->abort();  // no line of ours is that long
        }
    }

    ChannelServer::Answer answer_;
    QLocalServer* server_ = nullptr;
};

}  // namespace

struct ChannelServer::State {
    QThread thread;
    PipeServer* server = nullptr;  // lives on the thread, which deletes it as it ends
};

std::unique_ptr<ChannelServer> ChannelServer::listen(const QString& name, Answer answer) {
    auto state = std::make_unique<State>();
    state->server = new PipeServer(std::move(answer));
    state->server->moveToThread(&state->thread);
    QObject::connect(&state->thread, &QThread::finished, state->server, &QObject::deleteLater);
    state->thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        state->server, [&] { listening = state->server->listen(name); },
        Qt::BlockingQueuedConnection);
    std::unique_ptr<ChannelServer> server(new ChannelServer(std::move(state)));
    return listening ? std::move(server) : nullptr;
}

ChannelServer::ChannelServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

ChannelServer::~ChannelServer() {
    state_->thread.quit();
    state_->thread.wait();
}

struct ChannelClient::State {
    QLocalSocket socket;
};

std::unique_ptr<ChannelClient> ChannelClient::connect(const QString& name, int timeout_ms) {
    auto state = std::make_unique<State>();
    state->socket.connectToServer(name);
    if (!state->socket.waitForConnected(timeout_ms)) {
        return nullptr;
    }
    return std::unique_ptr<ChannelClient>(new ChannelClient(std::move(state)));
}

ChannelClient::ChannelClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChannelClient::~ChannelClient() {
    state_->socket.disconnectFromServer();
}

bool ChannelClient::send(const QByteArray& bytes, int timeout_ms) {
    QLocalSocket& socket = state_->socket;
    if (socket.write(bytes) != bytes.size()) {
        return false;
    }
    const QDeadlineTimer deadline(timeout_ms);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
    }
    return socket.bytesToWrite() == 0;
}

std::optional<QByteArray> ChannelClient::read_line(int timeout_ms) {
    QLocalSocket& socket = state_->socket;
    const QDeadlineTimer deadline(timeout_ms);
    while (!socket.canReadLine() && !deadline.hasExpired() &&
           socket.state() == QLocalSocket::ConnectedState &&
           socket.bytesAvailable() <= kLongestLine) {
        socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    if (!socket.canReadLine()) {
        return std::nullopt;
    }
    return socket.readLine(kLongestLine).trimmed();
}

}  // namespace morvane::platform
