/*
 * Implements the manual-reset event as a non-blocking eventfd: the event is set while the counter
 * is nonzero, which poll reports as readable, and a read zeroes it.
 */
#include "platform/Events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

std::unique_ptr<ManualResetEvent> ManualResetEvent::Create(bool InitiallySet) {
    int fd = eventfd(InitiallySet ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return nullptr;
    return std::unique_ptr<ManualResetEvent>(new ManualResetEvent(fd));
}

ManualResetEvent::~ManualResetEvent() {
    close(FFd);
}

void ManualResetEvent::Set() {
    // Returns early when already set, so a second Set neither writes nor wakes the GUI thread.
    if (IsSet()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(FFd, &one, sizeof one);
    // A GUI thread asleep in a reply wait must see an event set from another thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QThread* gui = app->thread();
        if (gui != QThread::currentThread())
            if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(gui)) d->wakeUp();
    }
}

void ManualResetEvent::Reset() {
    std::uint64_t value;
    // On an unset event the non-blocking read fails at once and is ignored.
    [[maybe_unused]] ssize_t n = read(FFd, &value, sizeof value);
}

bool ManualResetEvent::IsSet() const {
    pollfd p{FFd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}
