/*
 * Checks, on one thread, when each reference-counting scheme runs its hooks and destroys its
 * object: RefBase with strong and weak counts, shared_ptr, the biased count and
 * RefCountedThreadSafe. The test objects report their destruction to a counter that lives outside
 * them, because the object itself may already be freed when the test looks. Each test is one
 * sequence of count changes, so its expectations hold only in the order written.
 */
#include "qtk/refcount.h"

#include <gtest/gtest.h>

#include <string>

namespace qtk {
// Reaches into a shared_ptr's count block to build broken counts.
struct SharedPtrTestAccess {
  // Hands out the block without taking a reference, so the pointer is good only while some
  // shared_ptr still holds the block.
  template <class T>
  static refcount_detail::SharedCount* Block(const shared_ptr<T>& p) {
    return p.block_;
  }
};
}  // namespace qtk

namespace {

struct HookLog {
  int first_ref = 0;
  int last_strong = 0;
  int last_weak = 0;
  int destroyed = 0;
};

// Records each RefBase hook and its own destruction in a HookLog, which must outlive it. The
// destructor is protected, so tests delete a Probe through its counts or through DeleteSelf.
class Probe : public qtk::RefBase {
 public:
  explicit Probe(HookLog* log, int32_t lifetime = kLifetimeStrong) : log_(log) {
    if (lifetime != kLifetimeStrong) ExtendObjectLifetime(lifetime);
  }
  void DeleteSelf() { delete this; }
  bool AttemptIncStrong(uint32_t flags) { return OnIncStrongAttempted(flags, this); }

 protected:
  ~Probe() override { ++log_->destroyed; }
  void OnFirstRef() override { ++log_->first_ref; }
  void OnLastStrongRef(const void*) override { ++log_->last_strong; }
  void OnLastWeakRef(const void*) override { ++log_->last_weak; }

 private:
  HookLog* log_;
};

TEST(RefBaseTest, FirstIncStrongRemovesTheBiasAndLastDecStrongDeletes) {
  HookLog log;
  Probe* p = new Probe(&log);
  // A new object starts at a bias instead of zero. The first IncStrong adds its reference and
  // takes the bias off, which leaves 1, and is the one that runs OnFirstRef.
  EXPECT_EQ(p->GetStrongCount(), qtk::RefBase::kInitialStrongValue);
  p->IncStrong(nullptr);
  EXPECT_EQ(p->GetStrongCount(), 1);
  EXPECT_EQ(log.first_ref, 1);
  p->IncStrong(nullptr);
  EXPECT_EQ(p->GetStrongCount(), 2);
  // Each strong reference also holds a weak one, so two strong references alone give a weak count
  // of 2.
  EXPECT_EQ(p->GetWeakCount(), 2);
  p->DecStrong(nullptr);
  EXPECT_EQ(log.destroyed, 0);
  EXPECT_EQ(log.last_strong, 0);
  p->DecStrong(nullptr);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(log.first_ref, 1);
  EXPECT_EQ(log.last_strong, 1);
  EXPECT_EQ(log.last_weak, 0);
}

TEST(RefBaseTest, WeakReferenceOutlivesStrongLifetimeObject) {
  HookLog log;
  Probe* p = new Probe(&log);
  p->IncStrong(nullptr);
  p->IncWeak(nullptr);
  // Fetched while the object is alive: after the last DecStrong `p` dangles, and the remaining
  // weak reference can be dropped only through the block.
  qtk::RefBase::RefCounts* refs = p->GetRefCounts();
  p->DecStrong(nullptr);
  EXPECT_EQ(log.destroyed, 1);           // object gone, count block kept
  qtk::RefBase::DecWeak(refs, nullptr);  // frees the block (the sanitizer checks the rest)
  EXPECT_EQ(log.last_weak, 0);
}

TEST(RefBaseTest, WeakLifetimeObjectDiesWithLastWeakReference) {
  HookLog log;
  Probe* p = new Probe(&log, qtk::RefBase::kLifetimeWeak);
  p->IncStrong(nullptr);
  p->IncWeak(nullptr);
  p->DecStrong(nullptr);
  EXPECT_EQ(log.last_strong, 1);
  EXPECT_EQ(log.destroyed, 0);
  // Here `p` is still valid after the last strong reference, so the member DecWeak can be used; it
  // runs the weak hook and then deletes the object.
  p->DecWeak(nullptr);
  EXPECT_EQ(log.last_weak, 1);
  EXPECT_EQ(log.destroyed, 1);
}

TEST(RefBaseTest, ForeverLifetimeObjectIsNeverDeletedByCounting) {
  HookLog log;
  Probe* p = new Probe(&log, qtk::RefBase::kLifetimeForever);
  p->IncStrong(nullptr);
  // This also gives up the weak reference that came with the strong one, so both hooks run
  // although nothing is deleted.
  p->DecStrong(nullptr);
  EXPECT_EQ(log.last_strong, 1);
  EXPECT_EQ(log.last_weak, 1);
  EXPECT_EQ(log.destroyed, 0);
  p->DeleteSelf();  // the owner deletes it; the count block goes with it
  EXPECT_EQ(log.destroyed, 1);
}

TEST(RefBaseTest, ObjectWithOnlyWeakReferencesIsDeletedByLastOne) {
  HookLog log;
  Probe* p = new Probe(&log);
  p->IncWeak(nullptr);
  // The lifetime is the strong one, but no strong reference was ever taken, so the last weak
  // reference has to delete the object.
  p->DecWeak(nullptr);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(log.first_ref, 0);
}

TEST(RefBaseTest, UnreferencedObjectFreesItsBlock) {
  HookLog log;
  Probe* p = new Probe(&log);
  // Probe does not override OnIncStrongAttempted, so this is the answer of RefBase itself: flag 1
  // is accepted and flag 2 refused.
  EXPECT_TRUE(p->AttemptIncStrong(1));
  EXPECT_FALSE(p->AttemptIncStrong(2));
  p->DeleteSelf();
  EXPECT_EQ(log.destroyed, 1);
}

struct Base {
  virtual ~Base() {}
};
struct Derived : Base {
  explicit Derived(int* d) : destroyed(d) {}
  ~Derived() override { ++*destroyed; }
  int* destroyed;
};

int g_custom_deleter_calls = 0;
// The deleter receives an untyped pointer and must cast it back to the type that was created, or
// the string's destructor would not run.
void CountingDelete(void* p) {
  ++g_custom_deleter_calls;
  delete static_cast<std::string*>(p);
}

TEST(SharedPtrTest, CopiesShareOneCountAndDeleteOnce) {
  int destroyed = 0;
  {
    qtk::shared_ptr<Derived> a(new Derived(&destroyed));
    EXPECT_EQ(a.use_count(), 1);
    qtk::shared_ptr<Derived> b(a);
    EXPECT_EQ(a.use_count(), 2);
    qtk::shared_ptr<Base> base(b);  // converted copy keeps the block
    EXPECT_EQ(a.use_count(), 3);
    // A move hands over the reference of `base`: the count stays 3 and the source becomes empty.
    qtk::shared_ptr<Base> moved(std::move(base));
    EXPECT_EQ(a.use_count(), 3);
    EXPECT_FALSE(base);
    b.reset();
    EXPECT_EQ(a.use_count(), 2);
    const auto& self = a;
    a = self;  // self-assignment keeps the count
    EXPECT_EQ(a.use_count(), 2);
    // Leaves `moved` as the last owner, so the object dies at the end of the block through a
    // shared_ptr<Base>.
    a.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(moved.use_count(), 1);
  }
  EXPECT_EQ(destroyed, 1);  // through the deleter of the original type
}

TEST(SharedPtrTest, NullObjectGetsNoBlockAndCustomDeleterRuns) {
  qtk::shared_ptr<int> empty(static_cast<int*>(nullptr));
  EXPECT_EQ(empty.use_count(), 0);
  EXPECT_EQ(qtk::SharedPtrTestAccess::Block(empty), nullptr);
  qtk::shared_ptr<int> copy(empty);
  EXPECT_TRUE(copy == nullptr);

  g_custom_deleter_calls = 0;
  {
    qtk::shared_ptr<std::string> s(new std::string("text"), &CountingDelete);
    qtk::shared_ptr<std::string> t = s;
    EXPECT_EQ(*t, "text");
    EXPECT_EQ(t->size(), 4u);
  }
  EXPECT_EQ(g_custom_deleter_calls, 1);
}

TEST(SharedPtrDeathTest, CopyOfDeadPointerStopsTheProcess) {
  qtk::shared_ptr<int> p(new int(7));
  qtk::refcount_detail::SharedCount* block = qtk::SharedPtrTestAccess::Block(p);
  // The statement runs in a child process, so the zeroed count never reaches this one and `p`
  // still frees its int normally.
  EXPECT_DEATH(
      {
        block->strong.store(0);
        qtk::shared_ptr<int> copy(p);
      },
      "already gone");
}

TEST(SharedPtrDeathTest, ReleaseBelowOneStopsTheProcess) {
  qtk::shared_ptr<int> p(new int(7));
  qtk::refcount_detail::SharedCount* block = qtk::SharedPtrTestAccess::Block(p);
  EXPECT_DEATH(
      {
        block->strong.store(0);
        p.reset();
      },
      "dead reference");
  // A negative count must be caught as well, not just zero.
  EXPECT_DEATH(
      {
        block->strong.store(-3);
        p.reset();
      },
      "dead reference");
  EXPECT_EQ(p.use_count(), 1);  // the parent's pointer is untouched
}

struct BiasedRecord : qtk::BiasedCount {
  explicit BiasedRecord(int* d) : destroyed(d) {}
  ~BiasedRecord() { ++*destroyed; }
  int* destroyed;
};

// BiasedRelease returns true when it destroyed the record. A record that was never referenced and
// one referenced once both die at the first release; with two references it takes the second.
TEST(BiasedCountTest, ReleaseRules) {
  int destroyed = 0;
  // Released right after creation, never referenced.
  EXPECT_TRUE(qtk::BiasedRelease(new BiasedRecord(&destroyed)));
  EXPECT_EQ(destroyed, 1);

  BiasedRecord* once = new BiasedRecord(&destroyed);
  qtk::BiasedAddRef(once);
  EXPECT_EQ(once->biased_count.load(), 1);
  EXPECT_TRUE(qtk::BiasedRelease(once));
  EXPECT_EQ(destroyed, 2);

  BiasedRecord* twice = new BiasedRecord(&destroyed);
  qtk::BiasedAddRef(twice);
  qtk::BiasedAddRef(twice);
  EXPECT_EQ(twice->biased_count.load(), 2);
  EXPECT_FALSE(qtk::BiasedRelease(twice));
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(qtk::BiasedRelease(twice));
  EXPECT_EQ(destroyed, 3);

  EXPECT_FALSE(qtk::BiasedRelease(static_cast<BiasedRecord*>(nullptr)));
}

TEST(BiasedCountTest, SlotAssignmentMovesTheReference) {
  int destroyed_a = 0, destroyed_b = 0;
  BiasedRecord* slot = nullptr;
  BiasedRecord* a = new BiasedRecord(&destroyed_a);
  qtk::BiasedAssign(&slot, a);
  EXPECT_EQ(slot, a);
  EXPECT_EQ(a->biased_count.load(), 1);
  // Releasing the old record before referencing the new one would take the count from 1 to 0 here
  // and delete the record being stored.
  qtk::BiasedAssign(&slot, a);  // same record again: count unchanged, still alive
  EXPECT_EQ(a->biased_count.load(), 1);
  EXPECT_EQ(destroyed_a, 0);
  // The slot held the only reference to `a`, so replacing it destroys `a`; the new record then
  // belongs to the slot alone.
  qtk::BiasedAssign(&slot, new BiasedRecord(&destroyed_b));
  EXPECT_EQ(destroyed_a, 1);
  qtk::BiasedAssign(&slot, static_cast<BiasedRecord*>(nullptr));
  EXPECT_EQ(destroyed_b, 1);
  EXPECT_EQ(slot, nullptr);
}

class CountedShared : public qtk::RefCountedThreadSafe<CountedShared> {
 public:
  explicit CountedShared(int* destroyed) : destroyed_(destroyed) {}
  ~CountedShared() { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(RefCountedThreadSafeTest, FollowsTheBiasedCount) {
  struct Case {
    int add_refs;
    int releases_until_destroyed;
  };
  // Released once right after creation; referenced once; referenced twice.
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}}) {
    int destroyed = 0;
    auto* object = new CountedShared(&destroyed);
    for (int i = 0; i < c.add_refs; ++i) object->AddRef();
    // Starts at 1 to leave the final release to the line after the loop: Case{2, 2} makes one pass
    // here, the other two cases none.
    for (int i = 1; i < c.releases_until_destroyed; ++i) {
      EXPECT_FALSE(object->Release());
      EXPECT_EQ(destroyed, 0);
    }
    EXPECT_TRUE(object->Release());
    EXPECT_EQ(destroyed, 1) << c.add_refs;
  }
}

}  // namespace
