#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include "diagnostics.h"
#include "platform/foreground.h"
#include "platform/instance_channel.h"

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
    const std::unique_ptr<platform::ChannelClient> channel =
        platform::ChannelClient::connect(place.socket(), kConnectMs);
    const QByteArray challenge = random_hex(16);
    if (channel == nullptr || !channel->send("hello " + challenge + '\n', kConnectMs)) {
        return false;
    }
    const QList<QByteArray> answer = channel->read_line(kProofMs).value_or(QByteArray()).split(' ');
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
    channel->send("raise\n", kConnectMs);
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
    // Answered on the channel's own thread: a start waiting for its proof is answered at once,
    // even while this window is still being built; its request to come to the front waits for
    // the window's thread. Whatever is left under the name (a killed instance's socket, or
    // another program's) is nobody's now: this start holds the lock, or could not have one.
    server_ = platform::ChannelServer::listen(place_.socket(), [this, key](const QByteArray& line) {
        if (line.startsWith("hello ")) {
            return QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                   proof_of(key, line.mid(6)) + '\n';
        }
        if (line == "raise") {
            QMetaObject::invokeMethod(
                this, [this] { raise_(); }, Qt::QueuedConnection);
        }
        return QByteArray();
    });
    if (server_ == nullptr) {
        return false;
    }
    // In the user's own folder (and the user's alone): no other user's program can read it.
    // Whole under its name or not there, but never flushed, which would cost the start a wait
    // on the disk: the key lasts no longer than this process, which a power cut ends too.
    QTemporaryFile file(place_.key_file() + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(key + '\n') != key.size() + 1 || !file.flush()) {
        return false;
    }
    file.setAutoRemove(false);  // else it would go at the end, under its new name too
    // A killed instance's key goes first (a rename does not replace a file here): this start
    // holds the lock, and a start that finds no key meanwhile asks again.
    QFile::remove(place_.key_file());
    if (file.rename(place_.key_file())) {
        return true;
    }
    file.remove();
    return false;
}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        QFile::remove(place_.key_file());
        server_.reset();
    }
}

}  // namespace morvane::shell
