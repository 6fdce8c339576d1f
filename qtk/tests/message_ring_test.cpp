#include "qtk/thread/message_ring.h"

#include <gtest/gtest.h>

#include <vector>

#include "qtk/thread/message.h"

namespace {

// Messages numbered through `what`, owned by the fixture.
class MessageRingTest : public ::testing::Test {
 protected:
  std::vector<qtk::Message>& Make(int n) {
    msgs_.assign(n, qtk::Message{});
    for (int i = 0; i < n; ++i) msgs_[i].what = i;
    return msgs_;
  }
  std::vector<qtk::Message> msgs_;
};

TEST(PointerRingTest, CapacityIsNextPowerOfTwo) {
  struct Case {
    uint32_t requested, capacity;
  } cases[] = {{0, 2},
               {1, 2},
               {2, 2},
               {3, 4},
               {4, 4},
               {5, 8},
               {2047, 2048},
               {2048, 2048},
               {2049, 4096},
               {0x80000000u, 0x80000000u},
               {0xFFFFFFFFu, 0x80000000u}};
  for (const Case& c : cases) {
    EXPECT_EQ(qtk::PointerRing::CapacityFor(c.requested), c.capacity) << c.requested;
  }
  qtk::MessageRing ring;
  ASSERT_TRUE(ring.Init(3));
  EXPECT_EQ(ring.Capacity(), 4u);
}

// The ring's two pushes: any number of producers, or one at a time.
struct RingPush {
  const char* name;
  bool (qtk::PointerRing::*push)(void*);
};
constexpr RingPush kRingPushes[] = {{"Push", &qtk::PointerRing::Push}, {"PushSingle", &qtk::PointerRing::PushSingle}};

TEST(PointerRingTest, PushPopFifoAndFullAcrossIndexWrap) {
  for (const RingPush& p : kRingPushes) {
    SCOPED_TRACE(p.name);
    qtk::PointerRing ring;
    ASSERT_TRUE(ring.Init(4));
    int items[6];
    void* out = nullptr;
    EXPECT_FALSE(ring.Pop(&out));
    // Go round the slots many times so positions wrap modulo the capacity;
    // every other round a slot is freed while the ring is full and taken
    // again at once.
    for (int round = 0; round < 50; ++round) {
      for (int i = 0; i < 4; ++i) ASSERT_TRUE((ring.*p.push)(&items[i]));
      EXPECT_FALSE((ring.*p.push)(&items[4])) << "ring of 4 must be full";
      EXPECT_EQ(ring.Count(), 4u);
      int first = 0;
      if (round % 2 == 1) {
        ASSERT_TRUE(ring.PopSingle(&out));
        EXPECT_EQ(out, &items[0]);
        ASSERT_TRUE((ring.*p.push)(&items[5]));
        EXPECT_FALSE((ring.*p.push)(&items[4])) << "the freed slot was given twice";
        first = 1;
      }
      for (int i = first; i < 4; ++i) {
        ASSERT_TRUE(ring.Pop(&out));
        EXPECT_EQ(out, &items[i]);
      }
      if (first == 1) {
        ASSERT_TRUE(ring.Pop(&out));
        EXPECT_EQ(out, &items[5]);
      }
      EXPECT_FALSE(ring.Pop(&out));
      EXPECT_EQ(ring.Count(), 0u);
    }
  }
}

TEST(PointerRingTest, PushDisplacingRotatesAFullRing) {
  qtk::PointerRing ring;
  ASSERT_TRUE(ring.Init(2));
  int a, b, c, d;
  void* out = nullptr;
  // Room left: a plain push, nothing displaced.
  EXPECT_FALSE(ring.PushDisplacing(&out, &a));
  ASSERT_TRUE(ring.Push(&b));
  // Full: the oldest comes out, the new one goes to the end.
  ASSERT_TRUE(ring.PushDisplacing(&out, &c));
  EXPECT_EQ(out, &a);
  ASSERT_TRUE(ring.PushDisplacing(&out, &d));
  EXPECT_EQ(out, &b);
  EXPECT_EQ(ring.Count(), 2u);
  ASSERT_TRUE(ring.Pop(&out));
  EXPECT_EQ(out, &c);
  ASSERT_TRUE(ring.Pop(&out));
  EXPECT_EQ(out, &d);
  EXPECT_FALSE(ring.Pop(&out));
}

TEST(PointerRingTest, UnpublishedReservationHoldsBackLaterItemsOnly) {
  // A producer stopped between its reservation and its publication: other
  // producers still push, the consumer sees nothing past the gap, and once
  // the gap is published everything comes out in reservation order, also
  // across the wrap of the positions.
  qtk::PointerRing ring;
  ASSERT_TRUE(ring.Init(4));
  int items[4];
  void* out = nullptr;
  for (int round = 0; round < 6; ++round) {
    uint32_t gap = 0;
    ASSERT_TRUE(ring.Reserve(&gap));
    ASSERT_TRUE(ring.Push(&items[1]));
    ASSERT_TRUE(ring.Push(&items[2]));
    EXPECT_EQ(ring.Count(), 3u);
    EXPECT_FALSE(ring.Pop(&out)) << "an item overtook an unpublished reservation";
    ASSERT_TRUE(ring.Push(&items[3]));
    EXPECT_FALSE(ring.Push(&items[0])) << "a reservation must count as a taken slot";
    ring.Publish(gap, &items[0]);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(ring.Pop(&out)) << round << " " << i;
      EXPECT_EQ(out, &items[i]);
    }
    EXPECT_FALSE(ring.Pop(&out));
    // Shift the positions by one so that the gap lands on every slot.
    ASSERT_TRUE(ring.Push(&items[0]));
    ASSERT_TRUE(ring.Pop(&out));
  }
}

TEST(PointerRingTest, TicketsAreDrawnOnceEachAndSurviveEveryRingOperation) {
  // Tickets share the reservation word with the position: a reservation
  // without a ticket, a refused reservation, pops and a displacing push must
  // neither draw a ticket nor lose one; each draw gives the next number.
  qtk::PointerRing ring;
  ASSERT_TRUE(ring.Init(2));
  int a, b, c;
  void* out = nullptr;
  uint32_t position = 0;
  uint32_t ticket = 99;
  EXPECT_EQ(ring.PeekTicket(), 0u);
  EXPECT_EQ(ring.TakeTicket(), 0u);
  ASSERT_TRUE(ring.ReserveTicket(&position, &ticket));
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(ticket, 1u);
  ring.Publish(position, &a);
  ASSERT_TRUE(ring.Push(&b));  // no ticket
  EXPECT_EQ(ring.PeekTicket(), 2u);
  ticket = 99;
  EXPECT_FALSE(ring.ReserveTicket(&position, &ticket)) << "the ring is full";
  EXPECT_EQ(ticket, 99u);
  EXPECT_EQ(ring.PeekTicket(), 2u) << "a refused reservation drew a ticket";
  ASSERT_TRUE(ring.PushDisplacing(&out, &c));
  EXPECT_EQ(out, &a);
  EXPECT_EQ(ring.PeekTicket(), 2u) << "the displacing push lost or drew a ticket";
  EXPECT_EQ(ring.Count(), 2u);
  ASSERT_TRUE(ring.Pop(&out));
  EXPECT_EQ(out, &b);
  ASSERT_TRUE(ring.PopSingle(&out));
  EXPECT_EQ(out, &c);
  EXPECT_FALSE(ring.PopSingle(&out));
  // Positions go on from where the displacing push left them.
  ASSERT_TRUE(ring.ReserveTicket(&position, &ticket));
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(ticket, 2u);
  ring.Publish(position, &a);
  ASSERT_TRUE(ring.PopSingle(&out));
  EXPECT_EQ(out, &a);
  EXPECT_EQ(ring.TakeTicket(), 3u);
  EXPECT_EQ(ring.Count(), 0u);
}

TEST_F(MessageRingTest, NumberedAppendsCountOnThroughSlotsAndOverflow) {
  // Sequences follow the ring's tickets plus the base, in delivery order,
  // whether a message got a slot or went to the overflow list; a ticket
  // drawn in between leaves its gap.
  auto& msgs = Make(12);
  qtk::MessageRing ring;
  ASSERT_TRUE(ring.Init(4));
  constexpr uint32_t kBase = 100;
  for (int i = 0; i < 6; ++i) ring.AppendNumbered(&msgs[i], kBase);  // 4 slots, 2 overflow
  EXPECT_EQ(ring.TakeTicket(), 6u);
  for (int i = 6; i < 12; ++i) ring.AppendNumbered(&msgs[i], kBase);
  EXPECT_EQ(ring.OverflowCount(), 8);
  qtk::Message* m = nullptr;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(ring.Take(&m)) << i;
    ASSERT_EQ(m->what, i);
    EXPECT_EQ(m->sequence, static_cast<int32_t>(kBase + (i < 6 ? i : i + 1))) << i;
  }
  EXPECT_FALSE(ring.Take(&m));
  EXPECT_EQ(ring.PeekTicket(), 13u);
}

TEST_F(MessageRingTest, FiveThousandAppendsKeepOrderThroughOverflow) {
  auto& msgs = Make(5000);
  qtk::MessageRing ring;
  ASSERT_TRUE(ring.Init(2048));
  ASSERT_EQ(ring.Capacity(), 2048u);
  for (auto& m : msgs) ring.Append(&m);
  EXPECT_EQ(ring.SlotCount(), 2048u);
  EXPECT_EQ(ring.OverflowCount(), 2952);
  EXPECT_EQ(ring.Count(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    qtk::Message* m = nullptr;
    ASSERT_TRUE(ring.Take(&m)) << i;
    ASSERT_EQ(m->what, i);
    EXPECT_EQ(m->link, nullptr);
    // Counts go down one by one, also while the overflow list is served.
    ASSERT_EQ(ring.Count(), static_cast<uint32_t>(5000 - i - 1)) << i;
  }
  qtk::Message* m = nullptr;
  EXPECT_FALSE(ring.Take(&m));
  EXPECT_EQ(ring.OverflowCount(), 0);
  EXPECT_EQ(ring.Count(), 0u);
}

// The ring's two appends: any number of producers, or one at a time.
struct RingAppend {
  const char* name;
  void (qtk::MessageRing::*append)(qtk::Message*);
};
constexpr RingAppend kRingAppends[] = {{"Append", &qtk::MessageRing::Append},
                                       {"AppendSingle", &qtk::MessageRing::AppendSingle}};

TEST_F(MessageRingTest, AppendCannotOvertakeOverflowEvenWithFreeSlots) {
  for (const RingAppend& a : kRingAppends) {
    SCOPED_TRACE(a.name);
    auto& msgs = Make(8);
    qtk::MessageRing ring;
    ASSERT_TRUE(ring.Init(4));
    for (int i = 0; i < 6; ++i) (ring.*a.append)(&msgs[i]);  // 4 in slots, 2 in overflow
    ASSERT_EQ(ring.OverflowCount(), 2);
    // Free two slots behind the overflow list's back.
    qtk::Message* m = nullptr;
    ASSERT_TRUE(ring.Pop(&m));
    EXPECT_EQ(m->what, 0);
    ASSERT_TRUE(ring.Pop(&m));
    EXPECT_EQ(m->what, 1);
    (ring.*a.append)(&msgs[6]);
    EXPECT_EQ(ring.OverflowCount(), 3) << "append jumped ahead of older overflow messages";
    (ring.*a.append)(&msgs[7]);
    for (int want = 2; want < 8; ++want) {
      ASSERT_TRUE(ring.Take(&m));
      EXPECT_EQ(m->what, want);
    }
    EXPECT_FALSE(ring.Take(&m));
  }
}

TEST_F(MessageRingTest, InterleavedAppendAndTakeStayInOrder) {
  // Overflow, displacement and refilling mixed: take one for every two
  // appends, then drain.
  for (const RingAppend& a : kRingAppends) {
    SCOPED_TRACE(a.name);
    auto& msgs = Make(300);
    qtk::MessageRing ring;
    ASSERT_TRUE(ring.Init(8));
    int next_expected = 0;
    qtk::Message* m = nullptr;
    for (int i = 0; i < 300; ++i) {
      (ring.*a.append)(&msgs[i]);
      if (i % 2 == 1) {
        ASSERT_TRUE(ring.Take(&m));
        ASSERT_EQ(m->what, next_expected++);
      }
    }
    while (ring.Take(&m)) ASSERT_EQ(m->what, next_expected++);
    EXPECT_EQ(next_expected, 300);
    EXPECT_EQ(ring.OverflowCount(), 0);
  }
}

}  // namespace
