// Wall clock in whole seconds.
#pragma once

#include <stdint.h>

// Wall-clock time in whole seconds: the microsecond clock times 1e-6,
// truncated toward zero.
int64_t GetCurrentTimeSec();
