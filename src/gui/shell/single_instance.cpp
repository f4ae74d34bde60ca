#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include "platform/foreground.h"

namespace morvane::shell {

namespace {

constexpr int kWaitMs = 1000;

// Qt's local names are named pipes on Windows (one namespace for every user of the machine) and
// sockets in the temporary folder elsewhere: the user's name keeps two users apart.
QString user_name() {
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("USER");
    }
    return user;
}

}  // namespace

QString SingleInstance::name_for(const QString& bot_root, const QString& data_folder) {
    const QByteArray key =
        (user_name() + QLatin1Char('\n') + bot_root + QLatin1Char('\n') + data_folder).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("morvane-bot-manager-") + QString::fromLatin1(hash.left(16));
}

bool SingleInstance::hand_over(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kWaitMs)) {
        return false;
    }
    // The first instance says who it is; this start, which the user just made and which may
    // take the foreground, lets it take the foreground in its place.
    if (socket.waitForReadyRead(kWaitMs)) {
        bool number = false;
        const qint64 process = socket.readLine().trimmed().toLongLong(&number);
        if (number) {
            platform::allow_foreground(process);
        }
    }
    socket.write("raise\n");
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    return true;
}

std::unique_ptr<SingleInstance> SingleInstance::serve(const QString& name) {
    // Qt's listen with access options binds beside the name and renames over it, so it takes a
    // live instance's name as readily as a dead one's: whether one lives is asked first, one
    // start at a time (the turn of a start that died holding it is taken once its process is
    // gone).
    QLockFile turn(QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock")));
    if (!turn.tryLock(5 * kWaitMs)) {
        return nullptr;
    }
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kWaitMs)) {
        return nullptr;  // a live instance: never take its name away
    }
    // A name nobody answers on is what a crashed instance left.
    QLocalServer::removeServer(name);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        return nullptr;
    }
    return std::make_unique<SingleInstance>(server.release());
}

SingleInstance::SingleInstance(QLocalServer* server) : server_(server) {
    server_->setParent(this);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

void SingleInstance::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine().trimmed() == "raise") {
                    raise_();
                }
            }
        });
        socket->write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        socket->flush();
    }
}

}  // namespace morvane::shell
