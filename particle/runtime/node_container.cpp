#include "particle/runtime/node_container.h"

#include <new>

#include "particle/runtime/effect_manager.h"
#include "particle/runtime/emitter_node.h"
#include "particle/runtime/nodes/instance_colour.h"
#include "particle/runtime/particle_instance.h"

namespace particle {

namespace {

// Objects of the instance tree live in memory from the manager's allocator.
template <typename T, typename... Args>
T* ManagerNew(EffectManager* manager, Args&&... args) {
  void* memory = manager->pool().Allocate(sizeof(T));
  if (!memory) return nullptr;
  return ::new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
void ManagerDelete(EffectManager* manager, T* p) {
  if (!p) return;
  p->~T();
  manager->pool().Free(p, sizeof(T));
}

void DestroyParticle(EffectManager* manager, ParticleInstance* p) {
  const bool rootKind = p->IsRootKind();
  p->~ParticleInstance();
  if (rootKind) {
    manager->pool().Free(p, sizeof(ParticleInstance));
  } else {
    manager->pool().Return(p);
  }
}

}  // namespace

void InstanceList::Append(ParticleInstance* p) {
  p->prev = tail;
  p->next = nullptr;
  if (tail) {
    tail->next = p;
  } else {
    head = p;
  }
  tail = p;
  ++count;
  ++version;
}

void InstanceList::Remove(ParticleInstance* p) {
  if (p->prev) {
    p->prev->next = p->next;
  } else {
    head = p->next;
  }
  if (p->next) {
    p->next->prev = p->prev;
  } else {
    tail = p->prev;
  }
  p->prev = p->next = nullptr;
  --count;
  ++version;
}

ParticleInstance* SiblingGroup::CreateParticle() {
  void* memory = nullptr;
  if (node->GetKind() == kNodeRoot) {
    memory = manager->pool().Allocate(sizeof(ParticleInstance));
  } else {
    memory = manager->pool().Take();
  }
  if (!memory) return nullptr;
  ParticleInstance* p = ::new (memory) ParticleInstance(manager, node, container);
  p->group = this;
  live.Append(p);
  ++state->liveCount;
  return p;
}

void SiblingGroup::FreeDead() {
  ParticleInstance* p = dying.head;
  while (p) {
    ParticleInstance* next = p->next;
    if (p->state == kParticleRemoved) {
      dying.Remove(p);
      DestroyParticle(manager, p);
      --state->liveCount;
    } else if (p->state == kParticleKilled) {
      p->state = kParticleRemoved;
    }
    p = next;
  }
}

void SiblingGroup::Update(bool shown, float frames) {
  FreeDead();
  ParticleInstance* p = live.head;
  // Two particles ahead are asked for: the one after next is found through
  // next's links, which the previous step asked for.
  if (p) PrefetchHot(p->next);
  const int32_t now = manager->updateCount();
  if (const ColourParam* plainColour = node->plainUpdate ? node->SingleColour() : nullptr) {
    UpdatePlainRuns(shown, frames, *plainColour, now);
    ++updates;
    return;
  }
  while (p) {
    ParticleInstance* next = p->next;
    if (next) PrefetchHot(next->next);
    if (p->IsActive()) p->Update(shown, frames);
    if (!p->IsActive()) {
      live.Remove(p);
      dying.Append(p);
    }
    p = next;
  }
  ++updates;
}

void SiblingGroup::UpdatePlainRuns(bool shown, float frames, const ColourParam& colour, int32_t now) {
  // A run of particles at a time: their colours in one pass (the lines it
  // reads stay in the nearest cache for the pass after), then each one's
  // transform and end. A plain particle's update touches none of its
  // siblings, so the order of the steps between them does not matter.
  PlainPass pass;
  pass.node = node;
  // A shown sprite group leaves its particles' draw records: in the range
  // it had in this update when that still holds them, else in a new one.
  PlainDrawRecord* out = nullptr;
  if (node->plainDraw && shown) {
    if (!records || recordsUpdate != now || recordsCapacity < live.count) {
      records = manager->pool().TakeDrawRecords(live.count);
      recordsCapacity = records ? live.count : 0;
    }
    out = records;
  }
  recordsUpdate = -1;
  const int32_t inherit = node->params.renderCommon.colourInheritance;
  const bool inherits = inherit == kInheritAtCreation || inherit == kInheritAlways;
  int32_t written = 0;
  ParticleInstance* p = live.head;
  while (p) {
    ParticleInstance* run[kColourBatch];
    int32_t n = 0;
    for (; p && n < kColourBatch; p = p->next) {
      manager->pool().PrefetchAfter(p, 2 * kPrefetchBlocksAhead);
      run[n++] = p;
    }
    if (shown) UpdateInstanceColours(colour, *node, run, n);
    for (int32_t i = 0; i < n; ++i) {
      ParticleInstance* q = run[i];
      if (q->IsActive()) q->UpdatePlain(shown, frames, now, &pass);
      if (!q->IsActive()) {
        live.Remove(q);
        dying.Append(q);
      } else if (out) {
        if (written == recordsCapacity) {
          out = nullptr;
          continue;
        }
        const ColourState* colourState = InstanceColourState(q);
        PlainDrawRecord& r = out[written++];
        r.world = q->globalMatrix;
        r.colour = colourState->colour;
        r.drawnColour = colourState->currentColour;
        if (inherits) {
          const uint8_t* c = q->inheritedColour;
          r.drawnColour = MultiplyColours(r.drawnColour, PackColour(c[0], c[1], c[2], c[3]));
        }
      }
    }
  }
  if (out) {
    recordsCount = written;
    recordsUpdate = now;
    recordsVersion = live.version;
  }
}

void SiblingGroup::Kill() {
  while (ParticleInstance* p = live.head) {
    live.Remove(p);
    if (p->IsActive()) p->Kill();
    dying.Append(p);
  }
}

NodeContainer::NodeContainer(EffectManager* manager, EmitterNode* node, PlayState* state)
    : manager_(manager), node_(node), state_(state) {}

NodeContainer::~NodeContainer() {
  RemoveAll(false);
  for (int32_t i = 0; i < childCount_; ++i) {
    if (children_[i]) ManagerDelete(manager_, children_[i]);
  }
  manager_->pool().Free(children_, sizeof(NodeContainer*) * static_cast<size_t>(childCount_));
  children_ = nullptr;
  childCount_ = 0;
}

NodeContainer* NodeContainer::Create(EffectManager* manager, EmitterNode* node, PlayState* state, bool isRoot,
                                     const Affine43& rootTransform) {
  NodeContainer* c = ManagerNew<NodeContainer>(manager, manager, node, state);
  if (!c) return nullptr;
  const int32_t layer = node->params.lookupIndex;
  if (layer >= 0 && static_cast<size_t>(layer) < state->layers.size()) state->layers[layer] = c;
  const int32_t count = node->GetChildCount();
  if (count > 0) {
    const size_t bytes = sizeof(NodeContainer*) * static_cast<size_t>(count);
    c->children_ = static_cast<NodeContainer**>(manager->pool().Allocate(bytes));
    if (!c->children_) {
      ManagerDelete(manager, c);
      return nullptr;
    }
    c->childCount_ = count;
    for (int32_t i = 0; i < count; ++i) c->children_[i] = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      c->children_[i] = Create(manager, node->GetChild(i), state, false, rootTransform);
      if (!c->children_[i]) {
        ManagerDelete(manager, c);
        return nullptr;
      }
    }
  }
  if (isRoot) {
    state->root = c;
    SiblingGroup* group = c->CreateGroup();
    if (!group) {
      ManagerDelete(manager, c);
      state->root = nullptr;
      return nullptr;
    }
    if (ParticleInstance* p = group->CreateParticle()) p->Init(nullptr, 0, 0, rootTransform);
    group->generating = false;
  }
  return c;
}

void NodeContainer::Destroy(NodeContainer* container) {
  if (!container) return;
  EffectManager* manager = container->manager_;
  container->RemoveAll(true);
  ManagerDelete(manager, container);
}

NodeContainer* NodeContainer::GetChild(int32_t index) const {
  if (index < 0 || index >= childCount_) return nullptr;
  return children_[index];
}

SiblingGroup* NodeContainer::CreateGroup() {
  SiblingGroup* g = ManagerNew<SiblingGroup>(manager_, manager_, node_, this, state_);
  if (!g) return nullptr;
  if (lastGroup_) {
    lastGroup_->nextInContainer = g;
  } else {
    firstGroup_ = g;
  }
  lastGroup_ = g;
  node_->OnGroupCreated(g, manager_, this, state_);
  return g;
}

void NodeContainer::DeleteEmptyGroups() {
  SiblingGroup* previous = nullptr;
  SiblingGroup* g = firstGroup_;
  while (g) {
    SiblingGroup* next = g->nextInContainer;
    if (g->IsEmpty()) {
      if (previous) {
        previous->nextInContainer = next;
      } else {
        firstGroup_ = next;
      }
      if (lastGroup_ == g) lastGroup_ = previous;
      ManagerDelete(manager_, g);
    } else {
      previous = g;
    }
    g = next;
  }
}

void NodeContainer::Update(bool recursive, bool shown, float frames) {
  for (SiblingGroup* g = firstGroup_; g; g = g->nextInContainer) g->Update(shown, frames);
  DeleteEmptyGroups();
  if (!recursive) return;
  for (int32_t i = 0; i < childCount_; ++i) children_[i]->Update(true, shown, frames);
}

void NodeContainer::ApplyBase(bool recursive, const Affine43& matrix, bool follow) {
  if (node_->GetKind() != kNodeRoot) {
    for (SiblingGroup* g = firstGroup_; g; g = g->nextInContainer) {
      g->DropRecords();
      for (ParticleInstance* p = g->live.head; p; p = p->next) {
        if (!p->IsActive()) continue;
        if (follow) {
          Multiply(p->globalMatrix, p->globalMatrix, matrix);
        } else {
          if (!p->baseCaptured) {
            p->capturedBase = matrix;
            p->baseCaptured = true;
          }
          Multiply(p->globalMatrix, p->globalMatrix, p->capturedBase);
        }
      }
    }
  }
  if (!recursive) return;
  for (int32_t i = 0; i < childCount_; ++i) children_[i]->ApplyBase(true, matrix, follow);
}

void NodeContainer::Kill(bool recursive) {
  for (SiblingGroup* g = firstGroup_; g; g = g->nextInContainer) g->Kill();
  if (!recursive) return;
  for (int32_t i = 0; i < childCount_; ++i) children_[i]->Kill(true);
}

void NodeContainer::RemoveAll(bool recursive) {
  for (SiblingGroup* g = firstGroup_; g; g = g->nextInContainer) {
    g->Kill();
    g->FreeDead();
    g->FreeDead();
  }
  // Nothing can emit into these groups any more.
  for (SiblingGroup* g = firstGroup_; g; g = g->nextInContainer) g->generating = false;
  DeleteEmptyGroups();
  if (!recursive) return;
  for (int32_t i = 0; i < childCount_; ++i) children_[i]->RemoveAll(true);
}

int32_t NodeContainer::Draw(void* drawContext, bool recursive) {
  int32_t drawn = 0;
  const int32_t kind = node_->GetKind();
  if (kind != kNodeRoot && kind != kNodeEmitter) {
    // The live lists hold the active particles (an update moves the ones
    // it kills to the dying list, and so does a group's kill): their counts
    // give the number to draw without a pass of its own.
    int32_t live = 0;
    for (SiblingGroup* g = firstGroup_; g; g = g->nextInContainer) live += g->live.count;
    if (live > 0) {
      const bool isDrawn = node_->params.isDrawn;
      node_->BeginDraw(drawContext, live, manager_);
      for (SiblingGroup* g = firstGroup_; g; g = g->nextInContainer) {
        node_->BeginGroupDraw(drawContext, g, manager_);
        drawn += node_->DrawGroup(g, isDrawn, manager_);
        node_->EndGroupDraw(g, manager_);
      }
      node_->EndDraw(drawContext, manager_);
    }
  }
  if (recursive) {
    for (int32_t i = 0; i < childCount_; ++i) drawn += children_[i]->Draw(drawContext, true);
  }
  return drawn;
}

}  // namespace particle
