// A growable list of 32-bit values: the per-point and per-line value lists
// of line builders. Not shared between threads.
#pragma once

#include <stdint.h>

struct U32List {
  // Room for 32 zero-filled values, count 0.
  U32List();
  virtual ~U32List();
  U32List(const U32List&) = delete;
  U32List& operator=(const U32List&) = delete;

  // Appends a value; a full list doubles its capacity (a list without room
  // gets the initial capacity).
  void push(uint32_t v);
  // Appends the values of `other` (which may be this list); when they do not
  // fit, the capacity becomes exactly the new count.
  void append(const U32List& other);
  void clear() { count = 0; }

  uint32_t* values = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
