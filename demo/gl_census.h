// What the demo counts of the process to see that a map leaves nothing
// behind: its threads, open file descriptors and resident memory (from
// /proc/self), and the EGL contexts and surfaces and GL objects the process
// holds. The GL side is counted by mapdemo's own definitions of the EGL and
// GL calls that make and delete them, which pass each call on to the driver
// (mapdemo only; the library is not touched): a GL object counts while the
// context it was made in (or one sharing with it) lives and it was not
// deleted.
#pragma once

#include <stdint.h>

#include <string>

namespace demo_census {

struct Census {
  int64_t threads = 0;
  int64_t fds = 0;  // open descriptors but sockets (the host network stand-in's)
  int64_t residentKb = 0;
  // The heap the process holds (allocated and not freed), which unlike
  // resident memory does not count what the allocator keeps of freed
  // blocks or its own books.
  int64_t heapKb = 0;
  int64_t eglContexts = 0;
  // Share groups of the live contexts (contexts made sharing one another
  // are one group).
  int64_t eglGroups = 0;
  int64_t eglSurfaces = 0;
  // Live GL objects over every live context: textures, buffers, frame and
  // render buffers, programs, shaders, vertex arrays, queries, samplers,
  // syncs.
  int64_t glObjects = 0;

  // "threads T fds F gl G egl contexts C surfaces S resident R KiB heap H KiB
  // groups N"
  std::string Text() const;
  // Whether the threads, descriptors and GL and EGL objects are the same.
  bool SameHandles(const Census& other) const {
    return threads == other.threads && fds == other.fds && eglContexts == other.eglContexts &&
           eglSurfaces == other.eglSurfaces && glObjects == other.glObjects;
  }
};

Census Take();
// The names of the process's threads with their counts ("name xN, ...").
std::string ThreadNames();
// The open descriptors and what each names ("fd=target, ...").
std::string FileNames();

}  // namespace demo_census
