#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

bool RaiseCurrentThreadPriority() {
    // On Linux a nice value belongs to one thread. The lowest value allowed (RLIMIT_NICE, or any
    // with CAP_SYS_NICE) is found by trying from the top down.
    const id_t tid = static_cast<id_t>(gettid());
    for (int nice = -20; nice < 0; ++nice)
        if (setpriority(PRIO_PROCESS, tid, nice) == 0) return true;
    return false;
}
