// The hash that tells one content from another in the records: SHA-256, fed as the bytes go by.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <cstddef>

namespace morvane {

class ContentHash {
public:
    ContentHash() : hash_(QCryptographicHash::Sha256) {}

    void add(const char* data, std::size_t size) {
        hash_.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
    }
    // A hole in a sparse file reads as zeros.
    void add_zeros(std::size_t size);

    // The 32 bytes themselves.
    QByteArray result() const { return hash_.result(); }

    static QByteArray of(const QByteArray& data) {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    }

private:
    QCryptographicHash hash_;
};

}  // namespace morvane
