/*
 * Runs the layout and culling tests and the forward call over one shared filter list, which stays
 * unallocated until the first filter is added.
 */
#include "render/framework/layout/filter_node.h"

namespace vitrel {

template <class Test>
bool FilterNode::AllPass(Test test) const {
  if (!filters_) return true;
  // The vector is iterated directly, so a filter must not add filters to this node from within a
  // test: growth would invalidate the loop.
  for (const SmartPtr<NodeFilter>& filter : *filters_) {
    if (!test(filter.Get())) return false;
  }
  return true;
}

bool FilterNode::TestPreLayout(LayoutParameter* param) {
  return AllPass([param](NodeFilter* f) { return f->TestPreLayout(param); });
}

bool FilterNode::TestLayout(LayoutParameter* param) {
  return AllPass([param](NodeFilter* f) { return f->TestLayout(param); });
}

bool FilterNode::TestPreVisit(VisitorParameter* param) {
  return AllPass([param](NodeFilter* f) { return f->TestPreVisit(param); });
}

bool FilterNode::TestVisit(VisitorParameter* param) {
  return AllPass([param](NodeFilter* f) { return f->TestVisit(param); });
}

void FilterNode::Forward(void* first, void* second) {
  if (!filters_) return;
  // Unlike the tests this has no early exit, so a filter that refuses tests still receives the
  // call.
  for (const SmartPtr<NodeFilter>& filter : *filters_) filter->Forward(first, second);
}

void FilterNode::AddFilter(NodeFilter* filter) {
  if (filter == nullptr) return;
  if (!filters_) filters_ = std::make_unique<std::vector<SmartPtr<NodeFilter>>>();
  // Duplicates are kept: a filter added twice is asked twice.
  filters_->emplace_back(filter);
}

}  // namespace vitrel
