/*
 * Keeps a record for each effect being played and moves it through three maps: playing_ while it
 * runs, then removing_, then disposing_, from which it is freed. Play stores only a record; a flip
 * or an update builds its node tree, and Advance then steps that tree in effect frames. Stops are
 * flags that take effect at the next flip, which also retires finished records and rebuilds the
 * draw set. Handles are looked up under lock_, which belongs to the owner link and stays held from
 * BeginUpdate to EndUpdate and from BeginRebuild to EndRebuild.
 */
#include "particle/runtime/effect_manager.h"

#include <stdlib.h>

#include <memory>
#include <random>
#include <utility>

#include "particle/runtime/node_container.h"
#include "particle/runtime/particle_instance.h"
#include "particle/runtime/stdio_file.h"
#include "qtk/clock.h"

namespace particle {

namespace {

// The start of each manager's seed generator.
constexpr uint32_t kManagerRandomSeed = 0x5EEDu;

// One field of a playing effect, or `absent` when the handle names none.
template <typename T>
T FieldOr(const PlayingEffect* pe, T PlayingEffect::*field, T absent) {
  return pe ? pe->*field : absent;
}

// Sets one field of a playing effect; a handle that names none is passed over.
template <typename T>
void SetField(PlayingEffect* pe, T PlayingEffect::*field, T value) {
  if (pe) pe->*field = std::move(value);
}

// Sets one field of every playing effect.
template <typename T>
void SetFieldOfAll(std::map<EffectHandle, PlayingEffect>& playing, T PlayingEffect::*field, T value) {
  for (auto& entry : playing) entry.second.*field = value;
}

// Advances a created playing effect by a step of frames.
void Advance(PlayingEffect& pe, float frames, bool followParent) {
  // The root is null before creation and after a reload has dropped the tree.
  if (!pe.state->root) return;
  // A paused effect still runs the update, with a step of 0, so its shown flag and base transform
  // keep reaching the tree. At speed 0.5 a call with 2 frames steps by 1.
  const float step = pe.paused ? 0.0f : pe.speed * frames;
  pe.state->root->Update(true, pe.shown, step);
  if (pe.hasBaseTransform) pe.state->root->ApplyBase(true, pe.baseTransform, followParent);
  pe.state->time += step;
}

// Turns the stop flags into kills. stopAll wins when both flags are set and also requests removal,
// so the next RemovalPass takes the record out whatever its live count. stopRoots leaves the
// record in place until that count reaches 0.
void ApplyStops(std::map<EffectHandle, PlayingEffect>& playing) {
  for (auto& entry : playing) {
    PlayingEffect& pe = entry.second;
    if (!pe.state->root) continue;
    if (pe.stopAll) {
      pe.state->root->Kill(true);
      pe.removeRequested = true;
    } else if (pe.stopRoots) {
      pe.state->root->Kill(false);
    }
  }
}

// The tree goes first: it was built from the effect's nodes and the play state, so both are
// released only after it is destroyed.
void FreeRecord(PlayingEffect& pe) {
  if (pe.state && pe.state->root) {
    NodeContainer::Destroy(pe.state->root);
    pe.state->root = nullptr;
  }
  pe.effect = EffectRef();
  pe.state.reset();
}

}  // namespace

// lock_ refers to the mutex inside ownerLink_, so ownerLink_ has to be declared before lock_, and
// lock_ before drawSet_, which gets its address.
EffectManager::EffectManager(int32_t maxInstances, bool autoFlip)
    : InstanceArena(this, maxInstances),
      autoFlip_(autoFlip),
      ownerLink_(vitrel::MakeSmart<OwnerLink>(this)),
      lock_(ownerLink_->lock()),
      drawSet_(&lock_, &functions_.clock) {
  settings_ = CreateEffectSettings();
  settings_->SetEffectLoader(std::make_unique<StdioEffectLoader>());
  // Each manager draws its seeds from a generator of its own (a fixed
  // start), so that its effects do not depend on what other managers, views
  // or threads drew before.
  auto engine = std::make_shared<std::minstd_rand>(kManagerRandomSeed);
  // The engine is shared, so copies of this function continue one sequence. Subtracting min(),
  // which is 1, gives seeds from 0 to 2147483645: they fit an int32_t and never look like the
  // negative seed that asks for a new one.
  functions_.random = [engine] { return static_cast<int32_t>((*engine)() - std::minstd_rand::min()); };
  functions_.clock = [] { return qtk::MonotonicMicros(); };
}

void EffectManager::SetReferenceAxis(const Vector3& v) {
  qtk::AutoLock hold(lock_);
  referenceAxis_ = v;
}

Vector3 EffectManager::GetReferenceAxis() const {
  qtk::AutoLock hold(lock_);
  return referenceAxis_;
}

EffectManager::~EffectManager() {
  // Effects that outlive the manager find no owner from here on; a use of
  // the owner that is running finishes first.
  ownerLink_->Cut();
  DisposeAll();
}

EffectRef EffectManager::LoadEffect(const uint8_t* bytes, size_t length, const std::u16string* path,
                                    float magnification) {
  // The qualified name picks the namespace function; a bare LoadEffect would find this member. The
  // effect gets the link instead of a manager pointer, so it may outlive the manager.
  return particle::LoadEffect(settings_, bytes, length, path, magnification, nodeOption_, ownerLink_);
}

// Both flags are set here as well because ApplyStops passes over records without a tree. A record
// needs three passes from playing_ to being freed. The draw set is cleared before them, since they
// destroy the trees it was built from. Callbacks run here get true for shuttingDown.
void EffectManager::DisposeAll() {
  qtk::AutoLock hold(lock_);
  for (auto& entry : playing_) {
    entry.second.removeRequested = true;
    entry.second.stopAll = true;
  }
  ApplyStops(playing_);
  drawSet_.Clear();
  for (int32_t i = 0; i < kShutdownRemovalPasses; ++i) RemovalPass(true);
  visibleAreas_.Clear();
}

void EffectManager::SetSettings(EffectSettingsRef settings) {
  if (!settings) return;
  qtk::AutoLock hold(lock_);
  settings_ = std::move(settings);
}

// The caller must hold lock_. The pointer leads into a map node, so playing further effects leaves
// it valid, but a RemovalPass that takes the record out does not.
PlayingEffect* EffectManager::Find(EffectHandle handle) {
  auto it = playing_.find(handle);
  return it == playing_.end() ? nullptr : &it->second;
}

// Only requests the stop: the particles are killed and the record leaves playing_ at the next
// Flip.
void EffectManager::Stop(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  if (PlayingEffect* pe = Find(handle)) {
    pe->stopAll = true;
    pe->removeRequested = true;
  }
}

void EffectManager::StopAll() {
  qtk::AutoLock hold(lock_);
  for (auto& entry : playing_) {
    entry.second.stopAll = true;
    entry.second.removeRequested = true;
  }
}

void EffectManager::StopRoots(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  if (PlayingEffect* pe = Find(handle)) pe->stopRoots = true;
}

void EffectManager::StopRootsOfEffect(const Effect* effect) {
  qtk::AutoLock hold(lock_);
  for (auto& entry : playing_) {
    if (entry.second.effect.Get() == effect) entry.second.stopRoots = true;
  }
}

// A created effect counts as gone once its removal is requested, although its record stays until
// the next flip. One that was played but not yet created still exists, even after Stop.
bool EffectManager::Exists(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  return pe && !(pe->created && pe->removeRequested);
}

int32_t EffectManager::GetLiveCount(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  return pe ? pe->state->liveCount : 0;
}

// The record keeps ownership. The state's address survives the moves into removing_ and
// disposing_, because only the unique_ptr moves, and ends when FreeRecord resets it.
const PlayState* EffectManager::GetPlayState(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  return pe ? pe->state.get() : nullptr;
}

// A running effect is where the head particle of its first root group is now, which can differ
// from the stored transform. Without a tree or a live particle the stored one answers.
Affine43 EffectManager::CurrentTransform(PlayingEffect& pe) {
  if (pe.created && pe.state->root) {
    SiblingGroup* g = pe.state->root->firstGroup();
    if (g && g->live.head) return g->live.head->globalMatrix();
  }
  return pe.transform;
}

// The stored transform is written in either case, because Create and EndRebuild start the tree
// from it. The head particle's position is set along with its matrix so that the two agree.
void EffectManager::SetCurrentTransform(PlayingEffect& pe, const Affine43& m) {
  pe.transform = m;
  pe.dirty = true;
  if (pe.created && pe.state->root) {
    SiblingGroup* g = pe.state->root->firstGroup();
    if (g && g->live.head) {
      g->live.head->globalMatrix() = m;
      g->live.head->position() = GetTranslation(m);
    }
  }
}

Affine43 EffectManager::GetTransform(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) {
    // An unknown handle gives a matrix of zeros, not the identity that GetBaseTransform returns.
    Affine43 zero;
    for (auto& row : zero.m) row[0] = row[1] = row[2] = 0.0f;
    return zero;
  }
  return CurrentTransform(*pe);
}

void EffectManager::SetTransform(EffectHandle handle, const Affine43& m) {
  qtk::AutoLock hold(lock_);
  if (PlayingEffect* pe = Find(handle)) SetCurrentTransform(*pe, m);
}

Vector3 EffectManager::GetPosition(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  return pe ? GetTranslation(CurrentTransform(*pe)) : Vector3();
}

void EffectManager::SetPosition(EffectHandle handle, float x, float y, float z) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  // Row 3 is the translation; starting from the current transform keeps rotation and scale.
  Affine43 m = CurrentTransform(*pe);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  SetCurrentTransform(*pe, m);
}

void EffectManager::AddPosition(EffectHandle handle, const Vector3& v) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  Affine43 m = CurrentTransform(*pe);
  m.m[3][0] += v.x;
  m.m[3][1] += v.y;
  m.m[3][2] += v.z;
  SetCurrentTransform(*pe, m);
}

namespace {

// Splits the current matrix into scale, rotation and translation and composes it again; a null
// argument keeps that part. A given part replaces the old one and does not accumulate: SetScale
// with 2 on an effect at scale 3 gives 2, not 6.
Affine43 Recompose(const Affine43& current, const Affine43* rotation, const Vector3* scale) {
  Vector3 s, t;
  Affine43 r;
  Decompose(current, s, r, t);
  return Affine43::Compose(scale ? *scale : s, rotation ? *rotation : r, t);
}

}  // namespace

void EffectManager::SetRotation(EffectHandle handle, float x, float y, float z) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  // RotationZXY takes the angles in the order z, x, y, unlike this method.
  const Affine43 r = Affine43::RotationZXY(z, x, y);
  SetCurrentTransform(*pe, Recompose(CurrentTransform(*pe), &r, nullptr));
}

void EffectManager::SetRotation(EffectHandle handle, const Vector3& axis, float angle) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  const Affine43 r = Affine43::RotationAxis(axis, angle);
  SetCurrentTransform(*pe, Recompose(CurrentTransform(*pe), &r, nullptr));
}

void EffectManager::SetScale(EffectHandle handle, float x, float y, float z) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  const Vector3 s{x, y, z};
  SetCurrentTransform(*pe, Recompose(CurrentTransform(*pe), nullptr, &s));
}

void EffectManager::SetColour(EffectHandle handle, const uint8_t rgba[4]) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  pe->state->colourOverride = 1;
  for (int c = 0; c < 4; ++c) pe->state->overrideColour[c] = rgba[c];
}

void EffectManager::SetTarget(EffectHandle handle, float x, float y, float z) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  pe->state->target = Vector3{x, y, z};
  pe->dirty = true;
}

Affine43 EffectManager::GetBaseTransform(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  return pe ? pe->baseTransform : Affine43::Identity();
}

void EffectManager::SetBaseTransform(EffectHandle handle, const Affine43& m) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  pe->baseTransform = m;
  // From here on Advance applies the base after each update; without this flag it skips that step.
  pe->hasBaseTransform = true;
  pe->dirty = true;
}

void EffectManager::SetRemovedCallback(EffectHandle handle, RemovedCallback f) {
  qtk::AutoLock hold(lock_);
  SetField(Find(handle), &PlayingEffect::removedCallback, std::move(f));
}

bool EffectManager::IsShown(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  return FieldOr(Find(handle), &PlayingEffect::shown, false);
}

void EffectManager::SetShown(EffectHandle handle, bool shown) {
  qtk::AutoLock hold(lock_);
  SetField(Find(handle), &PlayingEffect::shown, shown);
}

void EffectManager::SetShownAll(bool shown) {
  qtk::AutoLock hold(lock_);
  SetFieldOfAll(playing_, &PlayingEffect::shown, shown);
}

bool EffectManager::IsPaused(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  return FieldOr(Find(handle), &PlayingEffect::paused, false);
}

void EffectManager::SetPaused(EffectHandle handle, bool paused) {
  qtk::AutoLock hold(lock_);
  SetField(Find(handle), &PlayingEffect::paused, paused);
}

void EffectManager::SetPausedAll(bool paused) {
  qtk::AutoLock hold(lock_);
  SetFieldOfAll(playing_, &PlayingEffect::paused, paused);
}

float EffectManager::GetSpeed(EffectHandle handle) {
  qtk::AutoLock hold(lock_);
  return FieldOr(Find(handle), &PlayingEffect::speed, 0.0f);
}

void EffectManager::SetSpeed(EffectHandle handle, float speed) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  pe->speed = speed;
  pe->dirty = true;
}

void EffectManager::SetDrawInAll(EffectHandle handle, bool drawInAll) {
  qtk::AutoLock hold(lock_);
  SetField(Find(handle), &PlayingEffect::drawInAll, drawInAll);
}

// A seed of 0 or more is used as it stands for every playing of the effect; a negative one, such
// as kSeedFromManager, draws from the manager's generator.
int32_t EffectManager::NewSeed(const Effect* effect) {
  const int32_t seed = effect->GetRandomSeed();
  return seed >= 0 ? seed : functions_.random();
}

// The node tree is not built here but by Create at the next flip or update, so transform, speed
// and callback can be set before the first particle appears.
EffectHandle EffectManager::Play(const EffectRef& effect, const Vector3& position, int32_t startFrame) {
  // An effect without a root node has nothing to play.
  if (!effect || !effect->GetRoot()) return kNoHandle;
  qtk::AutoLock hold(lock_);
  PlayingEffect pe;
  pe.effect = effect;
  pe.state = std::make_unique<PlayState>(NewSeed(effect.Get()));
  // A negative layer count is treated as 0.
  pe.state->layers.assign(static_cast<size_t>(std::max(effect->GetLayerCount(), 0)), nullptr);
  pe.transform = Affine43::Translation(position.x, position.y, position.z);
  pe.dirty = true;
  pe.startFrame = startFrame;
  const EffectHandle handle = nextHandle_;
  // Handles count up from 0 and start again at 0 after kMaxHandle, which keeps them apart from
  // kNoHandle.
  nextHandle_ = nextHandle_ == kMaxHandle ? 0 : nextHandle_ + 1;
  playing_[handle] = std::move(pe);
  return handle;
}

void EffectManager::Create(PlayingEffect& pe) {
  if (pe.created) return;
  pe.created = true;
  NodeContainer::Create(this, pe.effect->GetRoot(), pe.state.get(), true, pe.transform);
  // Runs the start frames at once in steps of one frame, with speed 1 and pause off: a startFrame
  // of 30 advances the effect by 30 frames even if it is paused or at half speed. The record's own
  // values return after each step. Zero or a negative number runs none.
  for (int32_t i = 0; i < pe.startFrame; ++i) {
    const float saved = pe.speed;
    const bool paused = pe.paused;
    pe.speed = 1.0f;
    pe.paused = false;
    Advance(pe, 1.0f, followParent_);
    pe.speed = saved;
    pe.paused = paused;
  }
}

// Leaves lock_ held, so an EndUpdate on the same thread must follow. updating_ is set before Flip,
// which reads it to learn that the lock is already taken.
void EffectManager::BeginUpdate() {
  lock_.Lock();
  updating_ = true;
  if (autoFlip_) Flip();
  CountUpdate();
}

void EffectManager::EndUpdate() {
  updating_ = false;
  lock_.Unlock();
}

void EffectManager::Update(float frames) {
  BeginUpdate();
  // Taken after BeginUpdate, so the automatic flip is not part of the measured time.
  const int64_t start = functions_.clock();
  for (auto& entry : playing_) {
    // Has nothing left to do after an automatic flip; without one it builds the effects played
    // since the last flip.
    Create(entry.second);
    Advance(entry.second, frames, followParent_);
  }
  updateTime_ = static_cast<int32_t>(functions_.clock() - start);
  EndUpdate();
}

// Steps one effect without a flip and without counting an update, so pending stops and removals
// wait for the next Flip.
void EffectManager::UpdateHandle(EffectHandle handle, float frames) {
  qtk::AutoLock hold(lock_);
  PlayingEffect* pe = Find(handle);
  if (!pe) return;
  Create(*pe);
  Advance(*pe, frames, followParent_);
}

// Moves records one stage on, the oldest stage first: a record that leaves playing_ in pass 1
// reaches disposing_ in pass 2 and is freed in pass 3. In the reverse order a single call would do
// all three. The caller holds lock_.
void EffectManager::RemovalPass(bool shuttingDown) {
  for (auto& entry : disposing_) FreeRecord(entry.second);
  disposing_.clear();
  for (auto& entry : removing_) disposing_[entry.first] = std::move(entry.second);
  removing_.clear();
  for (auto it = playing_.begin(); it != playing_.end();) {
    PlayingEffect& pe = it->second;
    // An effect played from a callback is not created yet: it stays.
    if (pe.removeRequested || (pe.created && pe.state->liveCount == 0)) {
      pe.stopAll = true;
      pe.removeRequested = true;
      const EffectHandle handle = it->first;
      // Handle and callback are copied before the record is moved away. The callback runs after
      // the erase, so the old handle no longer resolves, and effects it plays leave the iterator
      // valid, as map insertion does.
      RemovedCallback callback = pe.removedCallback;
      removing_[handle] = std::move(pe);
      it = playing_.erase(it);
      if (callback) callback(this, handle, shuttingDown);
    } else {
      ++it;
    }
  }
}

void EffectManager::Flip() {
  // Inside BeginUpdate of an auto-flipping manager the lock is already held; otherwise Flip takes
  // it itself.
  qtk::OptionalAutoLock hold(autoFlip_ && updating_ ? nullptr : &lock_);
  // Creating comes first so that the stops find a root to act on. The draw set comes last so that
  // it is built from the records that remain.
  for (auto& entry : playing_) Create(entry.second);
  ApplyStops(playing_);
  RemovalPass(false);
  drawSet_.Rebuild(playing_);
}

// Takes the lock with `first` and keeps it until EndRebuild gets `last`, so that no update runs
// while the effect's nodes are replaced. The created flag stays true, so a flip does not build the
// tree again.
void EffectManager::BeginRebuild(const Effect* effect, bool first) {
  if (first) {
    lock_.Lock();
    updating_ = true;
  }
  for (auto& entry : playing_) {
    PlayingEffect& pe = entry.second;
    if (pe.effect.Get() != effect || !pe.state->root) continue;
    NodeContainer::Destroy(pe.state->root);
    pe.state->root = nullptr;
    // The layer slots refer to containers of the tree just destroyed.
    for (NodeContainer*& layer : pe.state->layers) layer = nullptr;
  }
  // Draw sets of the dropped trees would point at freed containers.
  drawSet_.Clear();
}

void EffectManager::EndRebuild(const Effect* effect, bool last) {
  for (auto& entry : playing_) {
    PlayingEffect& pe = entry.second;
    // Created records without a root are those that BeginRebuild emptied; records not created yet
    // get their tree from Create later.
    if (pe.effect.Get() != effect || !pe.created || pe.state->root) continue;
    PlayState& s = *pe.state;
    s.seed = NewSeed(effect);
    s.layers.assign(static_cast<size_t>(std::max(effect->GetLayerCount(), 0)), nullptr);
    if (!effect->GetRoot()) continue;
    NodeContainer::Create(this, effect->GetRoot(), &s, true, pe.transform);
    if (!s.root) continue;
    int32_t steps = 0;
    // Replays the elapsed time in whole frames, hidden except for the last one. At time 5 the loop
    // runs 4 steps and the shown update makes 5; at 2.5 it runs 2 and the total is 3. At time 0
    // only the last update runs. The time itself is not changed here.
    for (; static_cast<float>(steps) < s.time - 1.0f; ++steps) s.root->Update(true, false, 1.0f);
    s.root->Update(true, pe.shown, 1.0f);
  }
  drawSet_.Rebuild(playing_);
  if (last) {
    updating_ = false;
    lock_.Unlock();
  }
}

}  // namespace particle
