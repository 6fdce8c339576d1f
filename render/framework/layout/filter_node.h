// Filter nodes: scene nodes that map-core puts in front of culling and
// layout to decide whether a subtree takes part. A filter node asks its
// filters in order; a test passes only when every filter agrees, so a node
// without filters passes every test.
#pragma once

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/scene/scene_node.h"

namespace vitrel {

class LayoutParameter;
class VisitorParameter;

// One filter of a filter node. Every test passes in the base; the forward
// operation does nothing.
class NodeFilter : public RefCounted {
 public:
  NodeFilter() = default;
  ~NodeFilter() override = default;
  NodeFilter(const NodeFilter&) = delete;
  NodeFilter& operator=(const NodeFilter&) = delete;

  // Before and at the layout of the filtered subtree.
  virtual bool TestPreLayout(LayoutParameter* param) {
    (void)param;
    return true;
  }
  virtual bool TestLayout(LayoutParameter* param) {
    (void)param;
    return true;
  }
  // Before and at the culling visit of the filtered subtree.
  virtual bool TestPreVisit(VisitorParameter* param) {
    (void)param;
    return true;
  }
  virtual bool TestVisit(VisitorParameter* param) {
    (void)param;
    return true;
  }
  // Receives what the node forwards.
  virtual void Forward(void* first, void* second) {
    (void)first;
    (void)second;
  }
};

class FilterNode : public SceneNode {
 public:
  explicit FilterNode(void* owner = nullptr) : owner_(owner) {}
  // Releases the filters.
  ~FilterNode() override = default;

  // True when every filter passes the corresponding test (in order, up to
  // the first refusal); true without filters.
  virtual bool TestPreLayout(LayoutParameter* param);
  virtual bool TestLayout(LayoutParameter* param);
  virtual bool TestPreVisit(VisitorParameter* param);
  virtual bool TestVisit(VisitorParameter* param);
  // Hands both arguments to every filter in order.
  virtual void Forward(void* first, void* second);

  // Takes a reference and appends the filter (null is ignored). The list is
  // made on first use.
  void AddFilter(NodeFilter* filter);
  size_t GetFilterCount() const { return filters_ ? filters_->size() : 0; }
  void* GetOwner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }

 private:
  template <class Test>
  bool AllPass(Test test) const;

  void* owner_;
  std::unique_ptr<std::vector<SmartPtr<NodeFilter>>> filters_;
};

}  // namespace vitrel
