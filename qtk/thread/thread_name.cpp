/*
 * Copies the calling thread's name out of the kernel through a local buffer.
 */
#include "qtk/thread/thread_name.h"

#include <string.h>
#include <sys/prctl.h>

namespace qtk {

int ReadCurrentThreadKernelName(char* buffer, size_t size) {
  if (buffer == nullptr || size < 16) return -1;
  char name[17] = {};
  if (prctl(PR_GET_NAME, name, 0, 0, 0) != 0) return -1;
  // PR_GET_NAME writes at most 16 bytes, terminator included, so len is at most 15.
  const size_t len = strnlen(name, 16);
  memcpy(buffer, name, len);
  buffer[len] = '\0';
  return static_cast<int>(len);
}

}  // namespace qtk
