// A polling wait for tests whose condition has no notification to wait on:
// checks it every millisecond until it holds or the bound has passed.
#pragma once

#include <chrono>
#include <thread>

namespace qtk_test {

// True once `done` holds; false when `bound` passed first.
template <class Predicate>
bool PollUntil(Predicate done, std::chrono::steady_clock::duration bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace qtk_test
