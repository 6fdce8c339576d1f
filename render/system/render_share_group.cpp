#include "render/system/render_share_group.h"

#include <algorithm>
#include <atomic>

#include "qtk/lock.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

// The groups with a member, each with the list's reference; the members of
// every group change under the same lock (joins and leaves are rare: one per
// context made or destroyed).
qtk::Mutex& ShareGroupsLock() {
  static qtk::Mutex* lock = new qtk::Mutex();  // lives with the process
  return *lock;
}

std::vector<SmartPtr<RenderShareGroup>>& ShareGroups() {
  static auto* groups = new std::vector<SmartPtr<RenderShareGroup>>();  // lives with the process
  return *groups;
}

// Groups of two or more members: while there is none, a deleted texture
// concerns no other context and nothing is looked up.
std::atomic<int32_t> g_shared_groups{0};

}  // namespace

struct RenderShareGroupAccess {
  // Under the list lock: the record of `member` and its group (in
  // `*group`), else null.
  static RenderShareGroup::Member* Find(const RenderSystem* member, RenderShareGroup** group) {
    for (const SmartPtr<RenderShareGroup>& g : ShareGroups()) {
      for (RenderShareGroup::Member& m : g->members_) {
        if (m.render_system != member) continue;
        *group = g.Get();
        return &m;
      }
    }
    *group = nullptr;
    return nullptr;
  }
};

void RenderShareGroup::Join(RenderSystem* member, const void* context, const void* shared_context) {
  if (member == nullptr || context == nullptr) return;
  Leave(member);
  qtk::AutoLock lock(ShareGroupsLock());
  std::vector<SmartPtr<RenderShareGroup>>& groups = ShareGroups();
  RenderShareGroup* group = nullptr;
  if (shared_context != nullptr) {
    for (const SmartPtr<RenderShareGroup>& candidate : groups) {
      const bool found = std::any_of(candidate->members_.begin(), candidate->members_.end(),
                                     [shared_context](const Member& m) { return m.context == shared_context; });
      if (found) {
        group = candidate.Get();
        break;
      }
    }
  }
  if (group == nullptr) {
    groups.push_back(MakeSmart<RenderShareGroup>());
    group = groups.back().Get();
  }
  // A render system initialised before it joins knows its render thread
  // already (it joins on that thread).
  const uint64_t thread = member->IsInitialized() ? member->GetParameter().m_threadID : 0;
  group->members_.push_back(Member{member, context, thread});
  if (group->members_.size() == 2) g_shared_groups.fetch_add(1, std::memory_order_acq_rel);
}

void RenderShareGroup::Leave(const RenderSystem* member) {
  if (member == nullptr) return;
  SmartPtr<RenderShareGroup> last;  // let go outside the lock
  qtk::AutoLock lock(ShareGroupsLock());
  RenderShareGroup* group = nullptr;
  if (RenderShareGroupAccess::Find(member, &group) == nullptr) return;
  std::vector<Member>& members = group->members_;
  members.erase(
      std::remove_if(members.begin(), members.end(), [member](const Member& m) { return m.render_system == member; }),
      members.end());
  if (members.size() == 1) g_shared_groups.fetch_sub(1, std::memory_order_acq_rel);
  if (!members.empty()) return;
  std::vector<SmartPtr<RenderShareGroup>>& groups = ShareGroups();
  const auto found = std::find_if(groups.begin(), groups.end(),
                                  [group](const SmartPtr<RenderShareGroup>& g) { return g.Get() == group; });
  last = *found;
  groups.erase(found);
}

void RenderShareGroup::SetThread(const RenderSystem* member, uint64_t thread) {
  if (member == nullptr) return;
  qtk::AutoLock lock(ShareGroupsLock());
  RenderShareGroup* group = nullptr;
  if (Member* record = RenderShareGroupAccess::Find(member, &group)) record->thread = thread;
}

bool RenderShareGroup::Of(const RenderSystem* member, SmartPtr<RenderShareGroup>* group, uint64_t* thread) {
  *group = nullptr;
  *thread = 0;
  if (member == nullptr) return false;
  qtk::AutoLock lock(ShareGroupsLock());
  RenderShareGroup* found = nullptr;
  const Member* record = RenderShareGroupAccess::Find(member, &found);
  if (record == nullptr || record->thread == 0) return false;
  *group = found;
  *thread = record->thread;
  return true;
}

RenderSystem* RenderShareGroup::FindOther(const RenderSystem* member) {
  if (member == nullptr) return nullptr;
  qtk::AutoLock lock(ShareGroupsLock());
  RenderShareGroup* group = nullptr;
  const Member* record = RenderShareGroupAccess::Find(member, &group);
  if (record == nullptr || record->thread == 0) return nullptr;
  for (const Member& m : group->members_) {
    if (m.render_system != member && m.thread == record->thread) return m.render_system;
  }
  return nullptr;
}

void RenderShareGroup::ForEachOther(const RenderSystem* member, void (*fn)(RenderSystem*, void*), void* user) {
  if (member == nullptr || g_shared_groups.load(std::memory_order_acquire) == 0) return;
  qtk::AutoLock lock(ShareGroupsLock());
  RenderShareGroup* group = nullptr;
  const Member* record = RenderShareGroupAccess::Find(member, &group);
  if (record == nullptr || record->thread == 0) return;
  for (const Member& m : group->members_) {
    if (m.render_system != member && m.thread == record->thread) fn(m.render_system, user);
  }
}

int32_t RenderShareGroup::MemberCount() const {
  qtk::AutoLock lock(ShareGroupsLock());
  return static_cast<int32_t>(members_.size());
}

size_t RenderShareGroup::LiveGroupCount() {
  qtk::AutoLock lock(ShareGroupsLock());
  return ShareGroups().size();
}

}  // namespace vitrel
