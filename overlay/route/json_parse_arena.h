// cJSON trees of texts handed over without a terminating NUL, and a
// parse-scoped arena for them.
//
// ParseJsonText reads a text of a given length as cJSON_Parse reads a
// NUL-terminated copy of it: up to its first NUL, and never past its end.
//
// The arena: the route data library installs cJSON allocation hooks once,
// when it is loaded; while a JsonArenaScope is open on a thread, cJSON's
// allocations on that thread are taken from the thread's arena and freeing
// them costs nothing. Outside a scope (on any thread) the hooks are plain
// malloc and free, so every other cJSON user of the process is served as
// before. Keep a scope around the parse call alone: whatever else runs on
// the thread inside it (a logger making its own cJSON records) would take
// from the arena too.
//
// Each thread has at most one arena, made by its first scope and kept for
// the thread's life: it is sized from the input length (bounded by
// kJsonArenaMaxBytes), grows when a longer input asks for more and is
// reused by the next scope, so parses of a steady size allocate nothing.
// Allocations beyond the arena's room come from the heap and are freed to
// it. A tree made in a scope may be freed after the scope closed, on the
// same thread (never on another); while any of it is alive the arena is not
// reused: the next scope then takes from the heap.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct cJSON;

namespace veld {
namespace route_data {

class ThreadJsonArena;

class JsonArenaScope {
 public:
  explicit JsonArenaScope(size_t inputLength);
  ~JsonArenaScope();
  JsonArenaScope(const JsonArenaScope&) = delete;
  JsonArenaScope& operator=(const JsonArenaScope&) = delete;

  // True when this scope's cJSON allocations come from the arena; false
  // when the scope is nested in another one on the thread, when the arena
  // still holds allocations of an earlier scope, or when the hooks are not
  // in place (another cJSON_InitHooks call replaced them).
  bool Active() const { return arena_ != nullptr; }
  // Bytes handed out from the arena in this scope.
  size_t BytesTaken() const;

 private:
  ThreadJsonArena* arena_ = nullptr;
};

// The tree of `size` bytes at `text` (no NUL needed after them); nullptr
// when they are no JSON value, as for a NUL-terminated copy of them. The
// caller frees the tree with cJSON_Delete.
cJSON* ParseJsonText(const uint8_t* text, size_t size);

// True when `p` lies in the calling thread's arena.
bool JsonArenaHolds(const void* p);

}  // namespace route_data
}  // namespace veld
