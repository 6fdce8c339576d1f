// The render systems whose GL contexts share one object namespace.
//
// A context made sharing with another one joins that context's group, so
// the textures, buffers and programs any member makes are names of every
// member's context. Members that draw on one thread may hand GPU objects to
// each other: per-frame targets taken in turn by their views, a texture a
// leaving member made and others still hold. Each member's binding caches
// describe its own context only, so when one member deletes a name, the
// others forget what they cached of it (a new object may get the name).
//
// The process keeps a list of the live groups: a device asks for the group
// of the context it shares with when it makes its own. A member joins while
// its context lives and leaves before its context or its render system goes;
// the last member to leave takes the group off the list.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {

class RenderSystem;

class RenderShareGroup : public RefCounted {
 public:
  RenderShareGroup() = default;
  ~RenderShareGroup() override = default;
  RenderShareGroup(const RenderShareGroup&) = delete;
  RenderShareGroup& operator=(const RenderShareGroup&) = delete;

  // `member`, whose context `context` was made sharing with
  // `shared_context` (null: none), joins the group of `shared_context`
  // (when a member draws through it), else a new group; it leaves the group
  // it was in first. Nothing for a null member or context.
  static void Join(RenderSystem* member, const void* context, const void* shared_context);
  // The render thread of `member` (its render system fixes it when it is
  // initialised); members draw on each other's objects only within one
  // thread. Nothing when `member` is in no group.
  static void SetThread(const RenderSystem* member, uint64_t thread);
  // `member` leaves its group (none: nothing). Called before its context is
  // destroyed and when the render system is destroyed.
  static void Leave(const RenderSystem* member);
  // The group of `member` and its render thread; false (both cleared) when
  // it is in none or its thread is not known yet.
  static bool Of(const RenderSystem* member, SmartPtr<RenderShareGroup>* group, uint64_t* thread);
  // A member of the group of `member`, other than it, that draws on its
  // thread; null when there is none. Valid until that member leaves.
  static RenderSystem* FindOther(const RenderSystem* member);
  // Calls `fn` for each member of the group of `member`, other than it,
  // that draws on its thread (the callee's caches belong to that thread).
  // Costs one atomic load while no group has two members.
  static void ForEachOther(const RenderSystem* member, void (*fn)(RenderSystem*, void*), void* user);
  // The groups with a member (tests).
  static size_t LiveGroupCount();

  // Members now.
  int32_t MemberCount() const;

 private:
  struct Member {
    RenderSystem* render_system;  // not owned
    const void* context;
    uint64_t thread;  // 0 until known
  };
  friend struct RenderShareGroupAccess;

  // Guarded by the process's group list lock.
  std::vector<Member> members_;
};

}  // namespace vitrel
