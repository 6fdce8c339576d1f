// The kernel name of the calling thread.
#pragma once

#include <stddef.h>

namespace qtk {

// Reads the calling thread's kernel name into `buffer` and returns its
// length; -1 for a null buffer or a size below 16.
int ReadCurrentThreadKernelName(char* buffer, size_t size);

}  // namespace qtk
