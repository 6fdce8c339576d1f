/*
 * Runs a visitor or parser with its direct children, and saves and restores the slots of the
 * traversal parameter. A false result cuts a visit short, while a parse always goes through all
 * its children. The save stack is a set of parallel arrays, one per slot and one for masks, all
 * indexed by the same depth.
 */
#include "render/framework/layout/visitor.h"

#include "render/framework/framework.h"

namespace vitrel {

// ---------------------------------------------------------------------------
// Visitor

Visitor::~Visitor() = default;

bool Visitor::DoVisit(VisitorParameter* /*param*/) { return true; }

bool Visitor::PostVisit(VisitorParameter* /*param*/) { return true; }

void Visitor::AddChild(Visitor* child) {
  if (child == nullptr) return;
  // The list is made with the first child, so readers of children_ must expect null.
  if (!children_) children_ = std::make_unique<std::vector<SmartPtr<Visitor>>>();
  children_->emplace_back(child);
}

bool Visitor::Visit(VisitorParameter* param) {
  if (!DoVisit(param)) return false;
  if (children_) {
    // The size is read again in each round, so a child appended during the pass still runs in it.
    for (size_t i = 0; i < children_->size(); ++i) {
      if (!(*children_)[i]->DoVisit(param)) return false;
    }
  }
  return PostVisit(param);
}

// ---------------------------------------------------------------------------
// Parser

Parser::~Parser() = default;

void Parser::AddChild(Parser* child) {
  if (child == nullptr) return;
  if (!children_) children_ = std::make_unique<std::vector<SmartPtr<Parser>>>();
  children_->emplace_back(child);
}

void* Parser::Parse(ParserParameter* param) {
  void* result = DoParse(param);
  if (children_) {
    // A later null also replaces an earlier result.
    for (size_t i = 0; i < children_->size(); ++i) result = (*children_)[i]->DoParse(param);
  }
  return result;
}

// ---------------------------------------------------------------------------
// VisitorParameter

VisitorParameter::VisitorParameter() = default;

VisitorParameter::VisitorParameter(Framework* framework) : framework_(framework) {}

VisitorParameter::~VisitorParameter() = default;

void VisitorParameter::BeginFrame() {
  camera_ = framework_ != nullptr ? framework_->GetCamera() : nullptr;
  slot_a_ = nullptr;
  slot_b_ = 0;
  slot_c_ = nullptr;
  slot_e_ = nullptr;
  slot_f_ = nullptr;
  slot_d_ = 0;
  notify_ = 1;
  // Old entries stay in the arrays but are out of reach, since PopState stops at depth 0.
  depth_ = 0;
}

void VisitorParameter::PushState(int32_t mask) {
  // A dropped push leaves no entry, so a pop meant for it would take the entry below.
  if (depth_ >= kMaxStateDepth) return;
  const bool all = mask == kSaveAll;
  bool saved = false;
  // Also notes whether any slot matched: 0x12 saves B and E, while 0x40 matches none and adds no
  // entry.
  auto selected = [all, mask, &saved](int32_t bit) {
    if (!all && (mask & bit) == 0) return false;
    saved = true;
    return true;
  };
  if (selected(kSlotA)) stack_a_[depth_] = slot_a_;
  if (selected(kSlotB)) stack_b_[depth_] = slot_b_;
  if (selected(kSlotC)) stack_c_[depth_] = slot_c_;
  if (selected(kSlotD)) stack_d_[depth_] = slot_d_;
  if (selected(kSlotE)) stack_e_[depth_] = slot_e_;
  if (selected(kSlotF)) stack_f_[depth_] = slot_f_;
  if (!saved) return;
  masks_[depth_] = mask;
  ++depth_;
}

void VisitorParameter::PopState() {
  if (depth_ <= 0) return;
  --depth_;
  const int32_t mask = masks_[depth_];
  const bool all = mask == kSaveAll;
  // Unselected slots must be skipped, because their arrays may hold values of an earlier entry at
  // this depth.
  if (all || (mask & kSlotA)) slot_a_ = stack_a_[depth_];
  if (all || (mask & kSlotB)) slot_b_ = stack_b_[depth_];
  if (all || (mask & kSlotC)) slot_c_ = stack_c_[depth_];
  if (all || (mask & kSlotD)) slot_d_ = stack_d_[depth_];
  if (all || (mask & kSlotE)) slot_e_ = stack_e_[depth_];
  if (all || (mask & kSlotF)) slot_f_ = stack_f_[depth_];
}

}  // namespace vitrel
