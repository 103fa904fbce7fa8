#include "WakeOnTime.h"

#include <sys/prctl.h>

void wakeOnTime()
{
    // One nanosecond, the smallest slack there is; 0 would mean the process's default.
    // Failing here only keeps the default slack, so the result is not looked at.
    prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}
