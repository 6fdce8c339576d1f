// The engine-wide table of shared filters: the cull filters that the views'
// map configuration documents declare outside their sources and layers
// ("filter" under "mapconfig", "view" or a layout-tree "node"). A view's
// build records its shared filters here in document order, each under its
// cull kind (the visitor's id) and its document id; the first filter of a
// kind and id stays. The table holds a counted reference to each, so the
// shared filters outlive the build; a source that names a shared id takes a
// counted reference of its own.
//
// Views stay apart: every entry belongs to the view (framework) that
// recorded it, a look-up sees only the view's own entries, and a view's
// entries leave the table when its framework is torn down.
//
// Threads: views are built on their own threads; the table locks every
// operation.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

namespace vitrel {
class Framework;
}

namespace maco {

class SharedFilterTable {
 public:
  // The one table of the process (made on first use, never destroyed).
  static SharedFilterTable* Get();

  // Records `filter` for `view` under its cull kind and `id` (taking a
  // reference). False, with nothing recorded, for a null view, id or
  // filter, for a kind and id the view recorded before, and for a view
  // without an initialised framework (whose teardown would not reach the
  // table).
  bool Record(vitrel::Framework* view, const char* id, vitrel::Visitor* filter);
  // The filter `view` recorded under `id` (of any kind: ids are unique in a
  // document), with a new reference; null when none.
  vitrel::SmartPtr<vitrel::Visitor> Find(const vitrel::Framework* view, const char* id) const;
  // The filter of `kind` and `id`, or null.
  vitrel::SmartPtr<vitrel::Visitor> Find(const vitrel::Framework* view, int32_t kind, const char* id) const;
  // The view's first recorded filter of `kind` (document order), or null.
  vitrel::SmartPtr<vitrel::Visitor> FindFirstOfKind(const vitrel::Framework* view, int32_t kind) const;
  size_t Count(const vitrel::Framework* view) const;
  // Lets go of every entry of `view` (its framework's teardown).
  void RemoveView(const vitrel::Framework* view);

 private:
  SharedFilterTable() = default;

  struct Entry {
    uint64_t order;
    vitrel::SmartPtr<vitrel::Visitor> filter;
  };
  using Key = std::tuple<const vitrel::Framework*, int32_t, std::string>;

  mutable std::mutex lock_;
  std::map<Key, Entry> entries_;
  uint64_t next_order_ = 0;
};

}  // namespace maco
