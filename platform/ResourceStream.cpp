/*
 * Loads a resource's bytes into memory when the stream is made, from the innermost live
 * TResourceOverride or else from the files under :/rcdata, and throws EResNotFound when they are
 * absent; Read copies them out from a running position.
 */
#include "platform/ResourceStream.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

const TResourceOverride* activeOverride = nullptr;

const char* const resourceRoot = ":/rcdata";

bool FindProgramResource(const QString& name, QByteArray& data) {
    const QStringList entries = QDir(resourceRoot).entryList(QDir::Files);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
        QFile file(QString(resourceRoot) + "/" + entry);
        if (!file.open(QIODevice::ReadOnly)) return false;
        data = file.readAll();
        return true;
    }
    return false;
}

} // namespace

EResNotFound::EResNotFound(const QString& name)
    : std::runtime_error(QString("Resource %1 not found").arg(name).toStdString()) {}

TResourceStream::TResourceStream(const QString& ResName) {
    if (activeOverride) {
        // Matching without regard to case, the first name in map order wins.
        for (const auto& [name, data] : activeOverride->FResources) {
            if (name.compare(ResName, Qt::CaseInsensitive) == 0) {
                FData = data;
                return;
            }
        }
        throw EResNotFound(ResName);
    }
    if (!FindProgramResource(ResName, FData)) throw EResNotFound(ResName);
}

std::int64_t TResourceStream::Read(void* Buffer, std::int64_t Count) {
    // A negative Count reads nothing; with 10 bytes at position 8, asking for 5 copies 2, and a
    // later read returns 0.
    const std::int64_t n =
        std::clamp<std::int64_t>(FData.size() - FPosition, 0, std::max<std::int64_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, FData.constData() + FPosition, std::size_t(n));
    FPosition += n;
    return n;
}

TResourceOverride::TResourceOverride(std::map<QString, QByteArray> resources)
    : FPrevious(activeOverride), FResources(std::move(resources)) {
    // Overrides stack: each keeps the one it displaced and restores it when destroyed, so they
    // must end in reverse order of creation.
    activeOverride = this;
}

TResourceOverride::~TResourceOverride() {
    activeOverride = FPrevious;
}
