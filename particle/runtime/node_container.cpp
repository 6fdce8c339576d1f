#include "particle/runtime/node_container.h"

#include <math.h>

#include <algorithm>
#include <new>

#include "particle/runtime/emitter_node.h"
#include "particle/runtime/nodes/instance_colour.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/particle_values.h"
#include "particle/runtime/play_state.h"

namespace particle {

namespace {

// Objects of the instance tree live in memory from the manager's allocator.
template <typename T, typename... Args>
T* ManagerNew(InstanceArena* manager, Args&&... args) {
  void* memory = manager->pool().Allocate(sizeof(T));
  if (!memory) return nullptr;
  return ::new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
void ManagerDelete(InstanceArena* manager, T* p) {
  if (!p) return;
  p->~T();
  manager->pool().Free(p, sizeof(T));
}

void DestroyParticle(InstanceArena* manager, ParticleInstance* p) {
  const bool rootKind = p->IsRootKind();
  p->~ParticleInstance();
  if (rootKind) {
    manager->pool().Free(p, sizeof(ParticleInstance));
  } else {
    manager->pool().Return(p);
  }
}

// The root particle of the playing effect, when its group holds one.
ParticleInstance* RootParticle(PlayState* s) {
  if (!s->root || !s->root->firstGroup()) return nullptr;
  ParticleInstance* p = s->root->firstGroup()->live.head;
  return p && p->IsActive() ? p : nullptr;
}

// What every particle of a plain group shares in an update while its
// parent lives: the parent's transform, the node's fixed frame through it,
// the fixed move and the parent's colour.
struct RowMove {
  Affine43 basis;
  Vector3 axes[3];
  Vector3 frameOrigin;
  Vector3 fixedMove;
  ColourBytes parentColour;
};

// One run of a group's rows (see PlainRows), from its first slot.
struct RowSpan {
  float* time;
  const float* advance;
  Vector3* position;
  Vector3* velocity;
  const Vector3* t0;
  const Vector3* t1;
  const Vector3* t2;
  const Vector3* offset;
  const Vector3* origin;
  Affine43* world;
  ColourBytes* inherited;
};

// The transform step of `n` particles of a run (a PVA or fixed move), then
// the inherited colour and the step of the living time: the sums of the
// particle by particle update, in its order.
template <bool kPva, bool kInheritsAlways>
void MoveRowsOf(const RowMove& m, int32_t n, float* __restrict time, const float* __restrict advance,
                Vector3* __restrict position, Vector3* __restrict velocity, const Vector3* __restrict t0,
                const Vector3* __restrict t1, const Vector3* __restrict t2, const Vector3* __restrict offset,
                const Vector3* __restrict origin, Affine43* __restrict world, ColourBytes* __restrict inherited) {
  const Affine43 basis = m.basis;
  const Vector3 frameOrigin = m.frameOrigin;
  const Vector3 fixedMove = m.fixedMove;
  const Vector3 axes[3] = {m.axes[0], m.axes[1], m.axes[2]};
  const ColourBytes parentColour = m.parentColour;
  for (int32_t k = 0; k < n; ++k) {
    const Vector3 translation0 = kPva ? Motion(time[k], t0[k], t1[k], t2[k]) : fixedMove;
    const Vector3& o = offset[k];
    const Vector3 translation{translation0.x + o.x, translation0.y + o.y, translation0.z + o.z};
    const bool moves = (fabsf(translation.x) > kZeroTranslation) | (fabsf(translation.y) > kZeroTranslation) |
                       (fabsf(translation.z) > kZeroTranslation);
    const Vector3 moved{moves ? frameOrigin.x + translation.x : frameOrigin.x,
                        moves ? frameOrigin.y + translation.y : frameOrigin.y,
                        moves ? frameOrigin.z + translation.z : frameOrigin.z};
    const Vector3 d = TransformDirection(moved, basis);
    const Vector3& g = origin[k];
    const Vector3 now3{d.x + g.x, d.y + g.y, d.z + g.z};
    Affine43& w = world[k];
    for (int row = 0; row < 3; ++row) {
      w.m[row][0] = axes[row].x;
      w.m[row][1] = axes[row].y;
      w.m[row][2] = axes[row].z;
    }
    w.m[3][0] = now3.x;
    w.m[3][1] = now3.y;
    w.m[3][2] = now3.z;
    const Vector3 before = position[k];
    velocity[k] = Vector3{now3.x - before.x, now3.y - before.y, now3.z - before.z};
    position[k] = now3;
    if (kInheritsAlways) inherited[k] = parentColour;
    time[k] += advance[k];
  }
}

// The arrays of a span are the rows' own, one apiece: no store reaches
// another's values, which lets the loop run in vector registers.
template <bool kPva, bool kInheritsAlways>
void MoveRows(const RowMove& m, const RowSpan& span, int32_t n) {
  MoveRowsOf<kPva, kInheritsAlways>(m, n, span.time, span.advance, span.position, span.velocity, span.t0, span.t1,
                                    span.t2, span.offset, span.origin, span.world, span.inherited);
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

SiblingGroup::~SiblingGroup() { rows.Release(manager->pool()); }

ParticleInstance* SiblingGroup::CreateParticle() {
  // A plain group's particle needs its slot in the rows as well as a block.
  if (plain && !rows.Reserve(manager->pool(), rows.count + 1)) return nullptr;
  void* memory = nullptr;
  if (node->GetKind() == kNodeRoot) {
    memory = manager->pool().Allocate(sizeof(ParticleInstance));
  } else {
    memory = manager->pool().Take();
  }
  if (!memory) return nullptr;
  ParticleInstance* p = ::new (memory) ParticleInstance(manager, node, container);
  p->group = this;
  if (plain) p->EnterRows(&rows, rows.Add(p));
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
  // Siblings share their parent; while it lives, the rows give every step
  // as a loop of its own.
  if (shown && plain && rows.count == live.count && live.head) {
    const ParticleInstance* parent = live.head->parent();
    if (parent && parent->IsActive()) {
      UpdatePlainRows(frames, colour, now);
      return;
    }
  }
  // A run of particles at a time: their colours in one pass, then each
  // one's transform and end. A plain particle's update touches none of its
  // siblings, so the order of the steps between them does not matter.
  PlainPass pass;
  pass.node = node;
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
        LeaveRows(q);
        dying.Append(q);
      }
    }
  }
  rows.CloseUp();
  // Shown, every particle's transform is this update's.
  rows.update = shown ? now : -1;
  rows.version = live.version;
}

void SiblingGroup::UpdatePlainRows(float frames, const ColourParam& colour, int32_t now) {
  ParticleInstance* parent = live.head->parent();
  if (!parent->updatedThisFrame() || parent->lastUpdate() != now) parent->UpdateTransform(0.0f);
  // The parent's world transform and the node's fixed frame through it:
  // the same for every particle of the group.
  RowMove shared;
  shared.basis = parent->globalMatrix();
  const Affine43& frame = node->fixedFrame;
  for (int r = 0; r < 3; ++r) {
    shared.axes[r] = TransformDirection(Vector3{frame.m[r][0], frame.m[r][1], frame.m[r][2]}, shared.basis);
  }
  shared.frameOrigin = Vector3{frame.m[3][0], frame.m[3][1], frame.m[3][2]};
  const NodeParameters& params = node->params;
  const TranslationParam& move = params.translation;
  const bool pva = move.kind == kTranslationPva;
  shared.fixedMove = move.kind == kTranslationFixed ? move.fixed : Vector3();
  const CommonValues& cv = params.commonValues;
  const RenderCommon& render = params.renderCommon;
  const int32_t inherit = render.colourInheritance;
  const bool inheritsAlways = inherit == kInheritAlways;
  const bool inherits = inheritsAlways || inherit == kInheritAtCreation;
  const bool eased = colour.kind == kColourEasing && colour.start.mode != kColourModeHsv;
  const bool fades = render.fadeInKind == kFadeOn || render.fadeOutKind == kFadeOn;
  const FadeRecord fade = FadeRecord::Of(render);
  for (int c = 0; c < 4; ++c) shared.parentColour.c[c] = parent->childColour()[c];

  PlainRows& r = rows;
  const int32_t total = r.count;
  for (int32_t first = 0; first < total; first += kColourBatch) {
    const int32_t n = total - first < kColourBatch ? total - first : kColourBatch;
    // Their marks of this update (the rows hold active particles only).
    int32_t* __restrict last = r.last + first;
    bool* __restrict updated = r.updated + first;
    bool* __restrict inheritedNow = r.inheritedNow + first;
    const bool* __restrict started = r.started + first;
    float advance[kColourBatch];
    for (int32_t k = 0; k < n; ++k) {
      advance[k] = started[k] ? frames : 0.0f;
      last[k] = now;
      updated[k] = inheritedNow[k] = true;
    }
    // Colours first, at the living times before this update's step.
    if (eased) {
      uint32_t starts[kColourBatch], ends[kColourBatch], blended[kColourBatch];
      for (int32_t k = 0; k < n; ++k) {
        starts[k] = r.colour[first + k].startColour;
        ends[k] = r.colour[first + k].endColour;
      }
      EaseColours(colour.easing, n, r.time + first, r.life + first, starts, ends, blended);
      // The fade and inheritance, from locals: the colour bytes written
      // could otherwise be any value the loop reads.
      const float* const times = r.time + first;
      const float* const lives = r.life + first;
      ColourState* const states = r.colour + first;
      const ColourBytes* const inheritedColours = r.inherited + first;
      ColourBytes* const children = r.child + first;
      for (int32_t k = 0; k < n; ++k) {
        uint32_t current = blended[k];
        if (fades) current = Faded(current, fade.Alpha(FadeTimes{times[k], lives[k]}));
        states[k].currentColour = current;
        if (inherits) {
          const uint8_t* h = inheritedColours[k].c;
          current = MultiplyColours(current, PackColour(h[0], h[1], h[2], h[3]));
        }
        states[k].colour = current;
        ColourBytes child;
        for (int c = 0; c < 4; ++c) child.c[c] = ColourChannel(current, c);
        children[k] = child;
      }
    } else {
      for (int32_t k = 0; k < n; ++k) UpdateInstanceColour(colour, *node, r.owner[first + k]);
    }
    // The transforms: the translation and location offset through the
    // parent's rows, the particle's own origin added; then the inherited
    // colour and the step of the living time. Only the rows are read and
    // written (through locals, which alias nothing).
    float* __restrict time = r.time + first;
    const float* __restrict life = r.life + first;
    const RowSpan span{
        time,         advance,          r.position + first, r.velocity + first, r.t0 + first,       r.t1 + first,
        r.t2 + first, r.offset + first, r.origin + first,   r.world + first,    r.inherited + first};
    if (pva) {
      if (inheritsAlways) {
        MoveRows<true, true>(shared, span, n);
      } else {
        MoveRows<true, false>(shared, span, n);
      }
    } else if (inheritsAlways) {
      MoveRows<false, true>(shared, span, n);
    } else {
      MoveRows<false, false>(shared, span, n);
    }
    // The rules of death (a living parent removes none; without children
    // the rule of removed children always holds): the dead leave.
    bool* __restrict nowStarted = r.started + first;
    for (int32_t k = 0; k < n; ++k) {
      if ((cv.removeWhenLifeEnds && time[k] > life[k]) || cv.removeWhenChildrenRemoved) {
        ParticleInstance* q = r.owner[first + k];
        q->Kill();
        live.Remove(q);
        q->LeaveRows();
        dying.Append(q);
      } else {
        nowStarted[k] = true;
      }
    }
  }
  r.CloseUp();
  r.update = now;
  r.version = live.version;
}

void SiblingGroup::Kill() {
  while (ParticleInstance* p = live.head) {
    live.Remove(p);
    if (p->IsActive()) p->Kill();
    LeaveRows(p);
    dying.Append(p);
  }
  rows.CloseUp();
}

NodeContainer::NodeContainer(InstanceArena* manager, EmitterNode* node, PlayState* state)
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

NodeContainer* NodeContainer::Create(InstanceArena* manager, EmitterNode* node, PlayState* state, bool isRoot,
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
  InstanceArena* manager = container->manager_;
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
  g->plain = node_->plainUpdate;
  node_->OnGroupCreated(g, manager_->owner(), this, state_);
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
      for (ParticleInstance* p = g->live.head; p; p = p->next) {
        if (!p->IsActive()) continue;
        if (follow) {
          Multiply(p->globalMatrix(), p->globalMatrix(), matrix);
        } else {
          if (!p->baseCaptured) {
            p->capturedBase = matrix;
            p->baseCaptured = true;
          }
          Multiply(p->globalMatrix(), p->globalMatrix(), p->capturedBase);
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

// A node's default group pass lives with the container's drawing: it walks
// the group's particles in the node's draw order.
int32_t EmitterNode::DrawGroup(SiblingGroup* group, bool isDrawn, EffectManager* manager) {
  int32_t drawn = 0;
  const int32_t now = group->manager->updateCount();
  ForEachDrawnParticle(group, drawOrder, group->manager->pool(), [&](ParticleInstance* p, ParticleInstance* next) {
    ++drawn;
    if (!isDrawn) return;
    BringTransformUp(p, now);
    DrawInstance(p, next, manager);
  });
  return drawn;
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
      node_->BeginDraw(drawContext, live, manager_->owner());
      for (SiblingGroup* g = firstGroup_; g; g = g->nextInContainer) {
        node_->BeginGroupDraw(drawContext, g, manager_->owner());
        drawn += node_->DrawGroup(g, isDrawn, manager_->owner());
        node_->EndGroupDraw(g, manager_->owner());
      }
      node_->EndDraw(drawContext, manager_->owner());
    }
  }
  if (recursive) {
    for (int32_t i = 0; i < childCount_; ++i) drawn += children_[i]->Draw(drawContext, true);
  }
  return drawn;
}

// The steps of a particle that walk the tree: the groups it emits into
// under its node's child containers, its emission, the end of its
// children, its kill and its inherited transform, which the root bindings
// take from the effect's root particle. They sit with the groups they
// reach; the rest of the particle only knows the groups' names.

ParticleInstance::ParticleInstance(InstanceArena* manager, EmitterNode* node, NodeContainer* container)
    : node_(node),
      rootKind_(node->GetKind() == kNodeRoot),
      manager_(manager),
      playState_(container->state()),
      container_(container) {
  emitted_ = emittedInline_;
  nextEmitTime_ = nextEmitInline_;
  SiblingGroup* last = nullptr;
  for (int32_t i = 0; i < node->GetChildCount(); ++i) {
    NodeContainer* child = container->GetChild(i);
    SiblingGroup* g = child ? child->CreateGroup() : nullptr;
    if (!g) break;
    if (last) {
      last->nextSibling = g;
    } else {
      firstChildGroup_ = g;
    }
    last = g;
  }
}

void ParticleInstance::Emit(float time) {
  SiblingGroup* group = firstChildGroup_;
  int32_t created = 0;
  const int32_t cap = manager_->pool().capacity();
  const int32_t parentTime = static_cast<int32_t>(std::max(livingTime(), 0.0f));
  for (int32_t i = 0; i < childSlots_ && group; ++i, group = group->nextSibling) {
    const CommonValues& cv = node_->GetChild(i)->params.commonValues;
    PlayState& s = *playState();
    while (emitted_[i] < cv.maxGeneration && time >= nextEmitTime_[i]) {
      ParticleInstance* p = created < cap ? group->CreateParticle() : nullptr;
      if (!p) {
        // A full pool (or this update's share of it used up): the due
        // emissions still count, without being walked one by one; with an
        // interval or time that is no number (a file's) every emission left
        // counts as due.
        float step = Draw(s, cv.generationInterval);
        if (!(step >= kMinEmitInterval)) step = kMinEmitInterval;
        const float due = floorf((time - nextEmitTime_[i]) / step) + 1.0f;
        const float left = static_cast<float>(cv.maxGeneration - emitted_[i]);
        const int32_t n = static_cast<int32_t>(due >= 1.0f && due < left ? due : left);
        emitted_[i] += n;
        nextEmitTime_[i] += step * static_cast<float>(n);
        break;
      }
      ++created;
      p->Init(this, emitted_[i], parentTime, Affine43::Identity());
      ++emitted_[i];
      nextEmitTime_[i] += std::max(Draw(s, cv.generationInterval), kMinEmitInterval);
    }
  }
}

bool ParticleInstance::ChildrenDone() const {
  SiblingGroup* group = firstChildGroup_;
  for (int32_t i = 0; i < childSlots_ && group; ++i, group = group->nextSibling) {
    const CommonValues& cv = node_->GetChild(i)->params.commonValues;
    const float last =
        cv.generationOffset.first + cv.generationInterval.first * static_cast<float>(cv.maxGeneration - 1);
    if (livingTime() < last + 1.0f || group->live.count > 0) return false;
  }
  return true;
}

void ParticleInstance::Kill() {
  if (state != kParticleActive) return;
  for (SiblingGroup* g = firstChildGroup_; g; g = g->nextSibling) g->generating = false;
  state = kParticleKilled;
}

void ParticleInstance::RefreshInherited() {
  if (!parent_ || inheritedThisFrame()) return;
  inheritedThisFrame() = true;
  // Siblings share their parent: after the first of them it is up to date.
  if (!parent_->updatedThisFrame() || parent_->lastUpdate() != manager_->updateCount()) parent_->UpdateTransform(0.0f);
  if (IsRootKind()) {
    inherited = parent_->globalMatrix();
    return;
  }
  const CommonValues& cv = node_->params.commonValues;
  const int32_t t = cv.translationBinding, r = cv.rotationBinding, s = cv.scaleBinding;
  if (t == kBindingAlways && r == kBindingAlways && s == kBindingAlways) {
    inherited = parent_->globalMatrix();
    return;
  }
  ParticleInstance* root =
      t == kBindingRoot || r == kBindingRoot || s == kBindingRoot ? RootParticle(playState()) : nullptr;
  if (t == kBindingRoot && r == kBindingRoot && s == kBindingRoot) {
    if (root) inherited = root->globalMatrix();
    return;
  }
  // Rotation and scale from the same source are that source's three rows
  // as they are: no decomposition is needed.
  const ParticleInstance* rows = nullptr;
  if (r == s && r == kBindingAlways) rows = parent_;
  if (r == s && r == kBindingRoot) rows = root;
  if (rows || (r == s && r == kBindingRoot)) {
    if (rows) {
      for (int k = 0; k < 3; ++k) SetRow(inherited, k, Row(rows->globalMatrix(), k));
    }
    if (t == kBindingAlways) SetRow(inherited, 3, Row(parent_->globalMatrix(), 3));
    if (t == kBindingRoot && root) SetRow(inherited, 3, Row(root->globalMatrix(), 3));
    return;
  }
  Vector3 scale, translation;
  Affine43 rotation;
  Decompose(inherited, scale, rotation, translation);
  Vector3 ps, pt, rs, rt;
  Affine43 pr, rr;
  Decompose(parent_->globalMatrix(), ps, pr, pt);
  if (root) Decompose(root->globalMatrix(), rs, rr, rt);
  if (t == kBindingAlways) translation = pt;
  if (r == kBindingAlways) rotation = pr;
  if (s == kBindingAlways) scale = ps;
  if (root) {
    if (t == kBindingRoot) translation = rt;
    if (r == kBindingRoot) rotation = rr;
    if (s == kBindingRoot) scale = rs;
  }
  inherited = Affine43::Compose(scale, rotation, translation);
}

// The rows close up here, beside the group updates that call it: each
// particle that moves is told its new slot.
void PlainRows::CloseUp() {
  if (left == 0) return;
  int32_t w = 0;
  for (int32_t i = 0; i < count; ++i) {
    ParticleInstance* p = owner[i];
    if (!p) continue;
    if (w != i) {
      last[w] = last[i];
      updated[w] = updated[i];
      inheritedNow[w] = inheritedNow[i];
      started[w] = started[i];
      time[w] = time[i];
      life[w] = life[i];
      position[w] = position[i];
      velocity[w] = velocity[i];
      t0[w] = t0[i];
      t1[w] = t1[i];
      t2[w] = t2[i];
      offset[w] = offset[i];
      origin[w] = origin[i];
      world[w] = world[i];
      colour[w] = colour[i];
      child[w] = child[i];
      inherited[w] = inherited[i];
      owner[w] = p;
      p->MovedTo(w);
    }
    ++w;
  }
  count = w;
  left = 0;
}

}  // namespace particle
