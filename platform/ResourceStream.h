// TResourceStream: a read stream over one resource compiled into the program (a Qt resource under
// ":/rcdata/"), looked up by name without regard to case.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <stdexcept>

// Raised when the program carries no resource of the name asked for.
class EResNotFound : public std::runtime_error {
public:
    explicit EResNotFound(const QString& name);
};

class TResourceStream {
public:
    explicit TResourceStream(const QString& ResName);

    // Copies up to Count bytes from the current position; the number copied.
    std::int64_t Read(void* Buffer, std::int64_t Count);
    std::int64_t Size() const { return FData.size(); }
    std::int64_t Position() const { return FPosition; }

private:
    QByteArray FData;
    std::int64_t FPosition = 0;
};

// Test seam: while an object of this class lives, resources come from its table (names matched
// without regard to case) instead of the program's own; a name not in the table is not found.
class TResourceOverride {
public:
    explicit TResourceOverride(std::map<QString, QByteArray> resources);
    ~TResourceOverride();
    TResourceOverride(const TResourceOverride&) = delete;
    TResourceOverride& operator=(const TResourceOverride&) = delete;

private:
    const TResourceOverride* FPrevious;

    friend class TResourceStream;
    std::map<QString, QByteArray> FResources;
};
