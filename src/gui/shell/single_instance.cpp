#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include "diagnostics.h"
#include "platform/foreground.h"

namespace morvane::shell {

namespace {

constexpr int kConnectMs = 500;
constexpr int kProofMs = 500;
// A live instance that has not yet written its key (it started a moment ago, on a busy machine)
// is waited for this long in all. Only the tool holds the lock in the user's own folder, so what
// holds it is an instance of the tool: another program under the name costs no waiting at all.
constexpr int kLiveInstanceMs = 5000;
constexpr qint64 kMostKeyBytes = 256;

QByteArray random_hex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex();
}

QByteArray proof_of(const QByteArray& key, const QByteArray& challenge) {
    return QMessageAuthenticationCode::hash(challenge, key, QCryptographicHash::Sha256).toHex();
}

// Qt's local names are named pipes on Windows (one namespace for every user of the machine, the
// user's name keeps two users apart there) and sockets elsewhere, in the user's own folder.
QString user_name() {
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("USER");
    }
    return user;
}

QString private_folder(const QString& data_folder) {
#ifdef _WIN32
    Q_UNUSED(data_folder);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#else
    // The toolkit makes it the user's alone (0700), or gives none where it is another's.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = data_folder;
    }
#endif
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

// Answers each start that knocks: the proof of its challenge, then its request to come to the
// front, passed on to the window's thread.
class ProofServer : public QObject {
    Q_OBJECT
public:
    ProofServer(QByteArray key) : key_(std::move(key)) {}

    bool listen(const QString& name) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &ProofServer::answer);
        return server_->listen(name);
    }
    void close() { delete server_; }

signals:
    void raise_requested();

private:
    void answer() {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QLocalSocket* socket) {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(1024).trimmed();
            if (line.startsWith("hello ")) {
                socket->write(QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                              proof_of(key_, line.mid(6)) + '\n');
            } else if (line == "raise") {
                emit raise_requested();
            }
        }
        if (socket->bytesAvailable() > 1024) {
            socket->abort();  // no line of ours is that long
        }
    }

    QByteArray key_;
    QLocalServer* server_ = nullptr;
};

QString SingleInstance::Place::socket() const {
#ifdef _WIN32
    return name;
#else
    return folder + QLatin1Char('/') + name + QStringLiteral(".socket");
#endif
}

QString SingleInstance::Place::key_file() const {
    return folder + QLatin1Char('/') + name + QStringLiteral(".key");
}

SingleInstance::Place SingleInstance::place_for(const QString& bot_root,
                                                const QString& data_folder) {
    const QByteArray key =
        (user_name() + QLatin1Char('\n') + bot_root + QLatin1Char('\n') + data_folder).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return {private_folder(data_folder),
            QStringLiteral("morvane-bot-manager-") + QString::fromLatin1(hash.left(16))};
}

bool SingleInstance::hand_over(const Place& place) {
    QFile key_file(place.key_file());
    if (!key_file.open(QIODevice::ReadOnly)) {
        return false;  // no instance has written its key: none can prove itself
    }
    const QByteArray key = key_file.read(kMostKeyBytes).trimmed();
    QLocalSocket socket;
    socket.connectToServer(place.socket());
    if (!socket.waitForConnected(kConnectMs)) {
        return false;
    }
    const QByteArray challenge = random_hex(16);
    socket.write("hello " + challenge + '\n');
    const QDeadlineTimer deadline(kProofMs);
    while (!socket.canReadLine() && !deadline.hasExpired() &&
           socket.state() == QLocalSocket::ConnectedState) {
        socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    const QList<QByteArray> answer = socket.readLine(1024).trimmed().split(' ');
    if (answer.size() != 2 || answer[1] != proof_of(key, challenge)) {
        return false;  // whatever listens there is not the instance
    }
    bool number = false;
    const qint64 process = answer[0].toLongLong(&number);
    if (number) {
        // This start, which the user just made and which may take the foreground, lets the
        // instance take it in its place.
        platform::allow_foreground(process);
    }
    socket.write("raise\n");
    socket.waitForBytesWritten(kConnectMs);
    socket.disconnectFromServer();
    return true;
}

SingleInstance::Start SingleInstance::start(const Place& place) {
    platform::InstanceLock lock = platform::InstanceLock::take(place.folder, place.name);
    switch (lock.state()) {
        case platform::InstanceLock::State::HeldByAnother: {
            // A live instance: it proves itself as soon as its key is written.
            const QDeadlineTimer deadline(kLiveInstanceMs);
            do {
                if (hand_over(place)) {
                    return {true, nullptr};
                }
                QThread::msleep(50);
            } while (!deadline.hasExpired());
            diagnostics::notice("A janela já aberta não respondeu; esta não recebe outras:",
                                place.socket());
            return {false, nullptr};
        }
        case platform::InstanceLock::State::Unavailable:
            if (hand_over(place)) {
                return {true, nullptr};
            }
            diagnostics::notice("Não foi possível garantir uma só janela:", place.folder);
            break;
        case platform::InstanceLock::State::Taken:
            break;
    }
    std::unique_ptr<SingleInstance> instance(new SingleInstance(place, std::move(lock)));
    if (!instance->serve()) {
        diagnostics::notice("Não foi possível garantir uma só janela:", place.socket());
    }
    return {false, std::move(instance)};
}

SingleInstance::SingleInstance(const Place& place, platform::InstanceLock lock)
    : place_(place), lock_(std::move(lock)) {}

bool SingleInstance::serve() {
    const QByteArray key = random_hex(32);
    server_ = new ProofServer(key);
    server_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, server_, &QObject::deleteLater);
    connect(server_, &ProofServer::raise_requested, this, [this] { raise_(); });
    thread_.start();
    // Whatever is left under the name (a killed instance's socket, or another program's) is
    // nobody's now: this start holds the lock, or could not have one.
    QLocalServer::removeServer(place_.socket());
    bool listening = false;
    QMetaObject::invokeMethod(
        server_, [&] { listening = server_->listen(place_.socket()); },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        return false;
    }
    QSaveFile file(place_.key_file());
    // In the user's own folder: no other user's program can read it.
    return file.open(QIODevice::WriteOnly) && file.write(key + '\n') == key.size() + 1 &&
           file.commit();
}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        QFile::remove(place_.key_file());
        QMetaObject::invokeMethod(server_, &ProofServer::close, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
}

}  // namespace morvane::shell

#include "single_instance.moc"
