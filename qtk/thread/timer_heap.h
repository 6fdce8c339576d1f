// Binary min-heap of delayed messages, ordered by due time and, for equal
// due times, by insertion order. Not thread-safe: the owner holds a lock
// around every call. Nodes are recycled through a free list.
#pragma once

#include <stdint.h>

namespace qtk {

struct Message;

class TimerHeap {
 public:
  static constexpr uint32_t kDefaultCapacity = 512;

  struct Node {
    int64_t due;
    int32_t position;  // index in the heap; -1 once removed
    uint32_t id;       // insertion id
    Message* message;
    Node* next_free;
  };

  TimerHeap() = default;
  ~TimerHeap() { Destroy(); }
  TimerHeap(const TimerHeap&) = delete;
  TimerHeap& operator=(const TimerHeap&) = delete;

  // Allocates room for `capacity` nodes; false when the allocation failed.
  bool Init(uint32_t capacity = kDefaultCapacity);
  // Frees the array and every node, pooled ones included. Messages are not
  // touched.
  void Destroy();

  // False when the array could not grow (the heap is then unchanged).
  bool Insert(int64_t due, Message* msg);
  // The top message (may be null when inserted as null) and its due time;
  // null when the heap is empty.
  Message* Peek(int64_t* due) const;
  // Removes the top; returns its message and due time (null when empty).
  Message* Pop(int64_t* due);
  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  static bool Before(const Node* a, const Node* b);
  bool Grow(uint32_t needed);
  void Place(Node* node, uint32_t index);
  void SiftUp(uint32_t index);
  void SiftDown(uint32_t index);

  Node** nodes_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t next_id_ = 1;
  Node* free_ = nullptr;
};

}  // namespace qtk
