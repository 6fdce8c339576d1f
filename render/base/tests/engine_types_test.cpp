/*
 * Tests the small shared building blocks of the engine: the intrusive list, the vertex layout
 * mask, the owning array, global service slots, the device maker check and the creator registry.
 * Most tests work on local objects, but the services, the system property and the creator registry
 * belong to the process. Tests that touch those put them back at the end, since later tests or
 * repeated runs start from the empty state. Reference counts are compared with kRefCountBias, the
 * count of an object with a single holder.
 */
#include "render/base/engine_types.h"

#include <gtest/gtest.h>
#include <stdarg.h>

#include <string>
#include <vector>

#include "platform/properties.h"
#include "render/base/creator_registry.h"
#include "render/base/log.h"

namespace {

using vitrel::IntrusiveList;
using vitrel::IntrusiveListNode;

// Returns the nodes in forward order after checking that both link directions and the count
// describe the same list.
std::vector<IntrusiveListNode*> Walk(const IntrusiveList& list) {
  std::vector<IntrusiveListNode*> out;
  for (IntrusiveListNode* n = list.Head(); n != nullptr; n = n->next) out.push_back(n);
  // The backward walk must agree.
  std::vector<IntrusiveListNode*> back;
  // Inserting at the front turns the tail-to-head walk into head-to-tail order, so the two vectors
  // compare directly.
  for (IntrusiveListNode* n = list.Tail(); n != nullptr; n = n->prev) back.insert(back.begin(), n);
  EXPECT_EQ(out, back);
  EXPECT_EQ(static_cast<int32_t>(out.size()), list.Count());
  return out;
}

// A node can be in the list just once, so pushing a linked node has to relocate it; the count
// stays the same and its old neighbours are joined.
TEST(IntrusiveListTest, PushMovesLinkedNodes) {
  IntrusiveList list;
  IntrusiveListNode a, b, c;
  list.PushBack(&a);
  list.PushBack(&b);
  list.PushFront(&b);  // the tail of two becomes the head
  EXPECT_EQ(Walk(list), (std::vector<IntrusiveListNode*>{&b, &a}));
  list.PushBack(&a);   // the current tail: nothing
  list.PushFront(&b);  // the current head: nothing
  EXPECT_EQ(Walk(list), (std::vector<IntrusiveListNode*>{&b, &a}));
  list.PushBack(&c);
  list.PushBack(&b);  // the head moves to the tail
  EXPECT_EQ(Walk(list), (std::vector<IntrusiveListNode*>{&a, &c, &b}));
  list.PushFront(&c);  // a middle node moves to the front
  EXPECT_EQ(Walk(list), (std::vector<IntrusiveListNode*>{&c, &a, &b}));
  list.PushFront(nullptr);
  list.PushBack(nullptr);
  // The null pushes above must not be counted.
  EXPECT_EQ(list.Count(), 3);
}

TEST(IntrusiveListTest, RemoveAndPop) {
  IntrusiveList list;
  IntrusiveListNode a, b, c, stranger;
  EXPECT_EQ(list.PopBack(), nullptr);
  EXPECT_EQ(list.PopFront(), nullptr);
  list.PushBack(&a);
  list.PushBack(&b);
  list.PushBack(&c);
  list.Remove(&stranger);  // unlinked and not the only element: nothing
  list.Remove(nullptr);
  list.Remove(&b);
  // Removal has to clear both links, or b would still point at nodes of a list it has left.
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(Walk(list), (std::vector<IntrusiveListNode*>{&a, &c}));
  EXPECT_EQ(list.PopFront(), &a);
  EXPECT_EQ(a.next, nullptr);
  // A sole element has null links just like an unlinked node, so links alone cannot tell the two
  // apart; the list has to compare the node itself.
  list.Remove(&stranger);  // one element, but not this one: unchanged
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.PopBack(), &c);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(list.Tail(), nullptr);
  list.PushBack(&a);
  list.Reset();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Head(), nullptr);
}

// The mask has three parts: low bits are ORed, the 0xF0 field keeps its largest value, and 0xF00
// bits show up as 0x100.
TEST(VertexLayoutDescTest, MaskUpdates) {
  struct Case {
    std::vector<int32_t> semantics;
    int32_t mask;
  };
  // In the first row, 0x230 brings the field 0x30, which loses to 0x50; ORing the fields would
  // give 0x170 instead of 0x150. In the third, 0x80 replaces 0x10, and 0x280 also adds 0x100,
  // giving 0x180 and not 0x190.
  const Case cases[] = {
      {{0x50, 0x100, 0x230}, 0x150},         // field 0x50 kept (larger than 0x30), bit 0x100 set
      {{0x30, 0x400}, 0x130},                // 0xF00 bits never land in the mask
      {{0x10, 0x280}, 0x180},                // larger field taken from the semantic
      {{0x1, 0x2, 0x8}, 0xB},                // plain semantics are ORed in
      {{0x1, 0x10000000, 0x7FFFFFFF}, 0x1},  // high semantics leave the mask
  };
  for (const Case& c : cases) {
    vitrel::VertexLayoutDesc desc;
    for (int32_t s : c.semantics) desc.AddElement(1, 2, 3, s, 5, 6);
    EXPECT_EQ(desc.GetMask(), c.mask) << std::hex << c.mask;
    // An element is stored even when its semantic leaves the mask unchanged.
    EXPECT_EQ(desc.Elements().size(), c.semantics.size());
  }
  vitrel::VertexLayoutDesc desc;
  desc.AddElement(1, 2, 3, 0x40, 5, 6);
  // The same semantic again with other numbers: the lookup must return the earlier element, so a
  // is 1 and not 7.
  desc.AddElement(7, 8, 9, 0x40, 10, 11);
  const vitrel::VertexLayoutElement* e = desc.FindElement(0x40);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->a, 1);
  EXPECT_EQ(e->f, 6);
  EXPECT_EQ(e->b, 2);
  EXPECT_EQ(e->c, 3);
  EXPECT_EQ(e->e, 5);
  EXPECT_EQ(desc.FindElement(0x41), nullptr);
}

// Counts destructions through a pointer, so the counter has to outlive the object.
struct Counted : vitrel::RefCounted {
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }
  int* deaths_;
};

// The array treats its three kinds of entry differently: a reference is counted and released, an
// owned object is deleted, and a plain entry is just an address.
TEST(ObjectArrayTest, ClearReleasesAndDeletes) {
  int deaths = 0;
  vitrel::SmartPtr<Counted> kept = vitrel::MakeSmart<Counted>(&deaths);
  {
    vitrel::SmartPtr<vitrel::ObjectArray> array = vitrel::MakeSmart<vitrel::ObjectArray>();
    EXPECT_EQ(array->GetRefCount(), vitrel::kRefCountBias);
    array->PushReference(kept.Get());
    EXPECT_EQ(kept->GetRefCount(), vitrel::kRefCountBias + 1);
    array->PushOwned(std::make_unique<Counted>(&deaths));
    int entry = 0;
    // Points at a local variable, so Clear must drop the address without freeing it.
    array->PushEntry(&entry);
    array->Clear();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->GetRefCount(), vitrel::kRefCountBias);
    EXPECT_TRUE(array->Entries().empty());
    array->PushReference(kept.Get());
    array->PushOwned(std::make_unique<Counted>(&deaths));
  }  // the destructor clears
  // One owned object died in Clear and one in the destructor; the referenced object is still alive
  // through kept.
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(kept->GetRefCount(), vitrel::kRefCountBias);
}

TEST(IdObjectTest, IdStartsAtZero) {
  vitrel::SmartPtr<vitrel::IdObject> obj = vitrel::MakeSmart<vitrel::IdObject>();
  EXPECT_EQ(obj->GetId(), 0);
  obj->SetId(12);
  // The address leads to the same storage that SetId writes.
  EXPECT_EQ(*obj->GetIdAddress(), 12);
}

// Formats each message into one line of level, group, module/tag and text, so a test can compare
// the whole call as a string.
class CaptureLogger : public vitrel::EngineLogger {
 public:
  void Log(uint32_t level, int, uint32_t group, const char* module, const char* tag, const char*, int,
           const char* format, ...) override {
    va_list args;
    va_start(args, format);
    // vsnprintf cuts off longer messages, keeping at most 511 characters and the terminator.
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::to_string(level) + " " + std::to_string(group) + " " + module + "/" + tag + " " + text);
  }
  std::vector<std::string> lines;
};

TEST(GlobalServicesTest, LoggerSlot) {
  // Holds only if no earlier test left a logger installed.
  EXPECT_EQ(vitrel::GetLogger(), nullptr);
  VITREL_LOGI(vitrel::kLogTagCore, "dropped %d", 1);  // no logger: nothing happens
  CaptureLogger logger;
  vitrel::SetLogger(&logger);
  EXPECT_EQ(vitrel::GetLogger(), &logger);
  VITREL_LOGW(vitrel::kLogTagGraphics, "value %d", 7);
  // The logger is a local object, so it is taken out before the ASSERT below, which would leave
  // the function on failure with the slot still pointing at it.
  vitrel::SetLogger(nullptr);
  ASSERT_EQ(logger.lines.size(), 1u);
  EXPECT_EQ(logger.lines[0], "32 2 glintvale/graphics value 7");
  // The logger slot and SetLogger / GetLogger are one pointer.
  vitrel::SetGlobalService(vitrel::kServiceLogger, static_cast<vitrel::EngineLogger*>(&logger));
  EXPECT_EQ(vitrel::GetLogger(), &logger);
  VITREL_LOGE(vitrel::kLogTagCore, "through the slot");
  EXPECT_EQ(logger.lines.size(), 2u);
  vitrel::SetLogger(nullptr);
  // Clearing through SetLogger must empty the slot as well.
  EXPECT_EQ(vitrel::GetGlobalService(vitrel::kServiceLogger), nullptr);

  struct FixedThread : vitrel::ThreadService {
    uint64_t GetCurrentThreadId() override { return 77; }
  } thread_service;
  vitrel::SetThreadService(&thread_service);
  ASSERT_NE(vitrel::GetThreadService(), nullptr);
  EXPECT_EQ(vitrel::GetThreadService()->GetCurrentThreadId(), 77u);
  vitrel::SetThreadService(nullptr);
  int host = 0;
  vitrel::SetGlobalService(vitrel::kServiceHost4, &host);
  EXPECT_EQ(vitrel::GetGlobalService(vitrel::kServiceHost4), &host);
  vitrel::SetGlobalService(vitrel::kServiceHost4, nullptr);
  EXPECT_EQ(vitrel::GetGlobalService(static_cast<vitrel::GlobalServiceSlot>(9)), nullptr);
}

// The result changes from row to row within one process, so the check has to read the property on
// each call and not keep its first answer.
TEST(DeviceMakerTest, HuaweiFamily) {
  struct Case {
    const char* maker;
    bool expected;
  };
  const Case cases[] = {{"HUAWEI", true},   {"HONOR", true},   {"Oce", true}, {"huawei-ltd", true},
                        {"samsung", false}, {"Google", false}, {"", false}};
  for (const Case& c : cases) {
    // An empty maker stands for a property that is not set, so it is cleared instead of being set
    // to an empty string.
    if (c.maker[0] == '\0') {
      platform::ClearSystemProperty("ro.product.manufacturer");
    } else {
      ASSERT_TRUE(platform::SetSystemProperty("ro.product.manufacturer", c.maker));
    }
    EXPECT_EQ(vitrel::IsHuaweiFamilyDevice(), c.expected) << c.maker;
  }
  platform::ClearSystemProperty("ro.product.manufacturer");
}

// Keeps the argument so the test can see that it travelled through the registry to the creator.
struct MadeObject : vitrel::RefCounted {
  explicit MadeObject(uint32_t a) : argument(a) {}
  uint32_t argument;
};

struct MakeCreator : vitrel::Creator {
  vitrel::RefCounted* Create(uint32_t argument) override { return new MadeObject(argument); }
};

// The registry is shared by the process, so id 11 is unregistered at the end; otherwise the first
// Register would fail on a repeated run.
TEST(CreatorRegistryTest, LayoutNodeCreators) {
  vitrel::CreatorRegistry* registry = vitrel::GetLayoutNodeCreators();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry, vitrel::GetLayoutNodeCreators());
  vitrel::SmartPtr<MakeCreator> creator = vitrel::MakeSmart<MakeCreator>();
  EXPECT_TRUE(registry->Register(11, creator.Get()));
  EXPECT_FALSE(registry->Register(11, creator.Get()));
  EXPECT_FALSE(registry->Register(12, nullptr));
  // The registry holds one reference of its own, and the refused second registration must not add
  // another.
  EXPECT_EQ(creator->GetRefCount(), vitrel::kRefCountBias + 1);
  // Create returns a raw object with its initial reference. Adopt takes that over; adding a
  // reference instead would leave the object alive after made is gone.
  vitrel::SmartPtr<vitrel::RefCounted> made = vitrel::SmartPtr<vitrel::RefCounted>::Adopt(registry->Create(11, 5));
  ASSERT_TRUE(made);
  EXPECT_EQ(static_cast<MadeObject*>(made.Get())->argument, 5u);
  EXPECT_EQ(registry->Create(12, 5), nullptr);
  EXPECT_TRUE(registry->Unregister(11));
  EXPECT_FALSE(registry->Unregister(11));
  // Unregistering gives the registry's reference back, leaving the local holder as the last one.
  EXPECT_EQ(creator->GetRefCount(), vitrel::kRefCountBias);
}

}  // namespace
