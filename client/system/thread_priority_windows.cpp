/*
 * Lowers only the calling thread one step below normal priority.
 */
#include "system/thread_priority.h"

#include <windows.h>

namespace trk7700::client {

void giveWayToMainWork() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace trk7700::client
