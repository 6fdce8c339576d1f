// A host executor proxy for the map module tests: it queues the closures
// handed to it until the test runs them on its own thread.
#pragma once

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {
namespace maptest {

class QueuedHostProxy : public IThreadExecutorProxy {
 public:
  struct Item : public ICancelable {
    ExcectorFunc func;
    bool cancelled = false;
    bool cancel() override {
      cancelled = true;
      return true;
    }
  };

  // With `keepItems`, every queued item also stays in `all` (in posting
  // order) for the life of the proxy.
  explicit QueuedHostProxy(bool keepItems = false) : m_keepItems(keepItems) {}

  void post(EMsgExecutorThreadType type, const ExcectorFunc& func) override { Queue(type, func, 0); }
  void postDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delayMillis) override {
    Queue(type, func, delayMillis);
  }
  CancelableHolderPtr cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& func) override {
    return std::make_shared<CancelableHolder>(Queue(type, func, 0));
  }
  CancelableHolderPtr cancelablePostDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                            unsigned long delayMillis) override {
    return std::make_shared<CancelableHolder>(Queue(type, func, delayMillis));
  }

  // Runs what was queued, in order, including what the runs queue; returns
  // how many items were taken (cancelled ones included).
  int Drain() {
    int n = 0;
    while (!m_items.empty()) {
      std::shared_ptr<Item> item = m_items.front();
      m_items.pop_front();
      if (!item->cancelled) item->func();
      ++n;
    }
    return n;
  }

  // Runs the closures queued now (not those they queue); how many ran.
  int RunQueued() {
    std::deque<std::shared_ptr<Item>> batch;
    batch.swap(m_items);
    int ran = 0;
    for (const std::shared_ptr<Item>& item : batch) {
      if (item->cancelled) continue;
      item->func();
      ++ran;
    }
    return ran;
  }

  // (executor type, delay in milliseconds) of every post, in order.
  std::vector<std::pair<int, unsigned long>> posts;
  // Every queued item, when kept (see the constructor).
  std::vector<std::shared_ptr<Item>> all;

 private:
  std::shared_ptr<Item> Queue(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delay) {
    auto item = std::make_shared<Item>();
    item->func = func;
    m_items.push_back(item);
    posts.emplace_back(static_cast<int>(type), delay);
    if (m_keepItems) all.push_back(item);
    return item;
  }

  const bool m_keepItems;
  std::deque<std::shared_ptr<Item>> m_items;
};

}  // namespace maptest
}  // namespace veld
