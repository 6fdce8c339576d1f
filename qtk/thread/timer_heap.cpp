/*
 * Keeps delayed messages in an array of node pointers where no child sorts before its parent, so
 * the earliest is at index 0. Insert appends a node and sifts it up; Pop moves the last node to
 * the root and sifts it down. Popped nodes go to the free list, which Insert uses before it
 * allocates.
 */
#include "qtk/thread/timer_heap.h"

#include <stdlib.h>

namespace qtk {

// For example, id 0xFFFFFFFF against id 0 gives -1, so the older entry still goes first. This
// holds while the ids compared are less than 2^31 apart.
bool TimerHeap::Before(const Node* a, const Node* b) {
  if (a->due != b->due) return a->due < b->due;
  // Insertion ids are compared as a 32-bit difference so that order holds
  // when the id counter wraps.
  return static_cast<int32_t>(a->id - b->id) < 0;
}

bool TimerHeap::Init(uint32_t capacity) {
  Destroy();
  next_id_ = 1;
  if (capacity == 0) return true;
  return Grow(capacity);
}

void TimerHeap::Destroy() {
  for (uint32_t i = 0; i < count_; ++i) free(nodes_[i]);
  free(nodes_);
  nodes_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  while (free_ != nullptr) {
    Node* next = free_->next_free;
    free(free_);
    free_ = next;
  }
}

// Doubling keeps regrowth rare: a full array of 512 asked for 513 becomes 1024.
bool TimerHeap::Grow(uint32_t needed) {
  if (needed <= capacity_) return true;
  uint64_t capacity = capacity_ == 0 ? 8 : static_cast<uint64_t>(capacity_) * 2;
  if (capacity < needed) capacity = needed;
  // Positions are kept as signed 32-bit values.
  if (capacity > 0x7FFFFFFFu) capacity = 0x7FFFFFFFu;
  if (capacity < needed) return false;
  void* block = realloc(nodes_, static_cast<size_t>(capacity) * sizeof(Node*));
  // A failed realloc leaves the old block intact, so nodes_ and capacity_ stay valid.
  if (block == nullptr) return false;
  nodes_ = static_cast<Node**>(block);
  capacity_ = static_cast<uint32_t>(capacity);
  return true;
}

void TimerHeap::Place(Node* node, uint32_t index) {
  nodes_[index] = node;
  node->position = static_cast<int32_t>(index);
}

// The node is held aside while parents that sort after it move down, then is written once. From
// index 5 the path is 2, then 0.
void TimerHeap::SiftUp(uint32_t index) {
  Node* node = nodes_[index];
  while (index > 0) {
    uint32_t parent = (index - 1) / 2;
    if (!Before(node, nodes_[parent])) break;
    Place(nodes_[parent], index);
    index = parent;
  }
  Place(node, index);
}

void TimerHeap::SiftDown(uint32_t index) {
  Node* node = nodes_[index];
  for (;;) {
    uint64_t left = static_cast<uint64_t>(index) * 2 + 1;
    if (left >= count_) break;
    uint32_t child = static_cast<uint32_t>(left);
    // The earlier child must be the one to move up, since it becomes the other's parent.
    if (child + 1 < count_ && Before(nodes_[child + 1], nodes_[child])) ++child;
    if (!Before(nodes_[child], node)) break;
    Place(nodes_[child], index);
    index = child;
  }
  Place(node, index);
}

bool TimerHeap::Insert(int64_t due, Message* msg) {
  Node* node = free_;
  if (node != nullptr) {
    free_ = node->next_free;
  } else {
    node = static_cast<Node*>(calloc(1, sizeof(Node)));
    if (node == nullptr) return false;
  }
  node->due = due;
  node->message = msg;
  node->id = next_id_++;
  node->next_free = nullptr;
  // At 0xFFFFFFFF, count_ + 1 would wrap to 0 and Grow(0) would report success. On failure the
  // node goes to the free list for a later Insert.
  if (count_ == capacity_ && (count_ == 0xFFFFFFFFu || !Grow(count_ + 1))) {
    node->message = nullptr;
    node->position = -1;
    node->next_free = free_;
    free_ = node;
    return false;
  }
  nodes_[count_] = node;
  node->position = static_cast<int32_t>(count_);
  ++count_;
  SiftUp(count_ - 1);
  return true;
}

Message* TimerHeap::Peek(int64_t* due) const {
  if (count_ == 0) return nullptr;
  if (due != nullptr) *due = nodes_[0]->due;
  return nodes_[0]->message;
}

Message* TimerHeap::Pop(int64_t* due) {
  if (count_ == 0) return nullptr;
  Node* top = nodes_[0];
  --count_;
  if (count_ > 0) {
    // SiftDown ends in Place, which also corrects the moved node's position.
    nodes_[0] = nodes_[count_];
    SiftDown(0);
  }
  nodes_[count_] = nullptr;
  top->position = -1;
  Message* msg = top->message;
  if (due != nullptr) *due = top->due;
  top->message = nullptr;
  top->next_free = free_;
  free_ = top;
  return msg;
}

}  // namespace qtk
