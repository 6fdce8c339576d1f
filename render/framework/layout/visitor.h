// Visitors and parsers: the bases through which scene code plugs behaviour
// into the traversal of scenes (culling, collision, label collection) and into
// the decoding of resource data. Both are reference counted and may carry
// children of their own kind that run after them. The visitor parameter is the
// traversal context: framework, camera, six state slots and an eight-deep save
// stack for them, and the frame's view (what the view shows this frame),
// which the view sets and the frame steps leave alone.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {

class Camera;
class Framework;
class ParserParameter;
class VisitorParameter;

class Visitor : public RefCounted {
 public:
  Visitor() = default;
  // Releases every child visitor.
  ~Visitor() override;
  Visitor(const Visitor&) = delete;
  Visitor& operator=(const Visitor&) = delete;

  virtual bool DoVisit(VisitorParameter* param);
  virtual bool PostVisit(VisitorParameter* param);

  // Takes a reference and appends `child` (null does nothing).
  void AddChild(Visitor* child);
  // DoVisit; false ends the visit with false. Then every child's DoVisit in
  // order (the first false ends with false), then PostVisit's result.
  // Children's own children and PostVisit are not run.
  bool Visit(VisitorParameter* param);

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  size_t GetChildCount() const { return children_ ? children_->size() : 0; }

 private:
  int32_t id_ = -1;
  std::unique_ptr<std::vector<SmartPtr<Visitor>>> children_;
};

class Parser : public RefCounted {
 public:
  Parser() = default;
  // Releases every child parser.
  ~Parser() override;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  virtual void* DoParse(ParserParameter* param) = 0;

  // Takes a reference and appends `child` (null does nothing).
  void AddChild(Parser* child);
  // DoParse, then every child's DoParse in order; the result of the last
  // DoParse called.
  void* Parse(ParserParameter* param);

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  size_t GetChildCount() const { return children_ ? children_->size() : 0; }

 private:
  int32_t id_ = -1;
  std::unique_ptr<std::vector<SmartPtr<Parser>>> children_;
};

class VisitorParameter {
 public:
  // Depth of the save stack.
  static constexpr int32_t kMaxStateDepth = 8;
  // Save mask bits; kSaveAll (-1) saves all six slots.
  static constexpr int32_t kSlotA = 0x1;
  static constexpr int32_t kSlotB = 0x2;
  static constexpr int32_t kSlotC = 0x4;
  static constexpr int32_t kSlotD = 0x8;
  static constexpr int32_t kSlotE = 0x10;
  static constexpr int32_t kSlotF = 0x20;
  static constexpr int32_t kSaveAll = -1;

  VisitorParameter();
  explicit VisitorParameter(Framework* framework);
  virtual ~VisitorParameter();

  // Start of a logic frame: camera from the framework (null without one);
  // slots cleared, notify flag 1, save depth 0.
  void BeginFrame();
  // Saves the slots named by `mask` (all for -1); nothing at depth 8 or when
  // the mask names no slot.
  void PushState(int32_t mask);
  // Restores the slots of the top entry and removes it; nothing at depth 0.
  void PopState();

  void* GetSlotA() const { return slot_a_; }
  void SetSlotA(void* v) { slot_a_ = v; }
  int64_t GetSlotB() const { return slot_b_; }
  void SetSlotB(int64_t v) { slot_b_ = v; }
  void* GetSlotC() const { return slot_c_; }
  void SetSlotC(void* v) { slot_c_ = v; }
  int32_t GetSlotD() const { return slot_d_; }
  void SetSlotD(int32_t v) { slot_d_ = v; }
  void* GetSlotE() const { return slot_e_; }
  void SetSlotE(void* v) { slot_e_ = v; }
  void* GetSlotF() const { return slot_f_; }
  void SetSlotF(void* v) { slot_f_ = v; }

  // Scenes notify their observer lists around culling only while set.
  int32_t GetNotify() const { return notify_; }
  void SetNotify(int32_t notify) { notify_ = notify; }
  int32_t GetValue() const { return value_; }
  void SetValue(int32_t value) { value_ = value; }

  Framework* GetFramework() const { return framework_; }
  Camera* GetCamera() const { return camera_; }
  void SetCamera(Camera* camera) { camera_ = camera; }
  int32_t GetStateDepth() const { return depth_; }

 private:
  void* slot_a_ = nullptr;
  int64_t slot_b_ = 0;
  void* slot_c_ = nullptr;
  void* slot_e_ = nullptr;
  void* slot_f_ = nullptr;
  int32_t slot_d_ = 0;
  int32_t notify_ = 1;
  int32_t value_ = 0;
  Framework* framework_ = nullptr;
  Camera* camera_ = nullptr;
  int32_t depth_ = 0;
  void* stack_a_[kMaxStateDepth] = {};
  int64_t stack_b_[kMaxStateDepth] = {};
  void* stack_c_[kMaxStateDepth] = {};
  int32_t stack_d_[kMaxStateDepth] = {};
  void* stack_e_[kMaxStateDepth] = {};
  void* stack_f_[kMaxStateDepth] = {};
  int32_t masks_[kMaxStateDepth] = {};
};

}  // namespace vitrel
