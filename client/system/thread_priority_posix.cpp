#include "system/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trk7700::client {

void giveWayToMainWork()
{
    // On Linux a thread has a nice value of its own, set through its thread id.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, thread, 10);
}

}  // namespace trk7700::client
