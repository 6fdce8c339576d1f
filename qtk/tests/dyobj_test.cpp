#include "qtk/dyobj.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "qtk/buffer.h"

namespace {

using qtk::dyobj::Dyobj;
using qtk::dyobj::details::DyobjAllocator;
using qtk::dyobj::details::DyobjNode;

// A pooling allocator that reports its deletion and freed nodes and lets a
// test look at its pool.
class DyobjProbeAllocator : public DyobjAllocator {
 public:
  DyobjProbeAllocator(int* deleted, int* nodes_freed) : deleted_(deleted), nodes_freed_(nodes_freed) {}
  ~DyobjProbeAllocator() override { ++*deleted_; }
  void FreeNode(DyobjNode* node) override {
    ++*nodes_freed_;
    DyobjAllocator::FreeNode(node);
  }
  // True when `p` lies in the chunk the pool currently allocates from.
  bool InCurrentChunk(const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return end_ != nullptr && b >= end_ - chunk_size_ && b < end_;
  }
  void* Alloc(size_t n) { return PoolAlloc(n); }
  uint64_t ChunkSize() const { return chunk_size_; }

 private:
  int* deleted_;
  int* nodes_freed_;
};

// An allocator lives only as long as its nodes: tests that keep a raw
// allocator pointer hold an anchor node first.
class DyobjTest : public ::testing::Test {
 protected:
  DyobjAllocator* NewProbe() { return new DyobjProbeAllocator(&deleted_, &nodes_freed_); }
  int deleted_ = 0;
  int nodes_freed_ = 0;
};

std::string DyobjText(const Dyobj& v) {
  std::string s = "<none>";
  v.ToText(s);
  return s;
}

TEST_F(DyobjTest, TypedConstructionGivesKindAndValue) {
  DyobjAllocator* a = new DyobjAllocator();
  Dyobj root(a);
  struct Case {
    Dyobj value;
    int32_t kind;
    const char* text;
  } cases[] = {
      {Dyobj(a), qtk::dyobj::kDyobjNull, "null"},
      {Dyobj(true, a), qtk::dyobj::kDyobjBool, "true"},
      {Dyobj(static_cast<int8_t>(-5), a), qtk::dyobj::kDyobjInt64, "-5"},
      {Dyobj(static_cast<int16_t>(-300), a), qtk::dyobj::kDyobjInt64, "-300"},
      {Dyobj(static_cast<int32_t>(-70000), a), qtk::dyobj::kDyobjInt64, "-70000"},
      {Dyobj(std::numeric_limits<int64_t>::min(), a), qtk::dyobj::kDyobjInt64, "-9223372036854775808"},
      {Dyobj(std::numeric_limits<uint32_t>::max(), a), qtk::dyobj::kDyobjUint64, "4294967295"},
      {Dyobj(std::numeric_limits<uint64_t>::max(), a), qtk::dyobj::kDyobjUint64, "18446744073709551615"},
      {Dyobj(1.5f, a), qtk::dyobj::kDyobjDouble, "1.500000"},
      {Dyobj(-2.25, a), qtk::dyobj::kDyobjDouble, "-2.250000"},
      {Dyobj("lit", a), qtk::dyobj::kDyobjString, "lit"},
      {Dyobj(std::string("std"), a), qtk::dyobj::kDyobjString, "std"},
      {Dyobj(std::string_view("viewed", 4), a), qtk::dyobj::kDyobjString, "view"},
      {Dyobj(static_cast<const char*>(nullptr), a), qtk::dyobj::kDyobjString, ""},
      {Dyobj(qtk::Buffer("\x01\x02", 2), a), qtk::dyobj::kDyobjBlob, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.Kind(), c.kind);
    EXPECT_EQ(c.value.Size(), 0);
    EXPECT_EQ(c.value.Allocator(), a);
    EXPECT_EQ(DyobjText(c.value), c.text);
  }
}

TEST_F(DyobjTest, CopiesShareTheNode) {
  Dyobj a(NewProbe());
  Dyobj b = a;
  b.Set(int64_t{7});
  EXPECT_EQ(a.Kind(), qtk::dyobj::kDyobjInt64);
  EXPECT_EQ(a.getInt(), 7);
  b["k"].Set("v");  // turns the shared node into an object
  EXPECT_EQ(a.Size(), 1);
  EXPECT_EQ(DyobjText(a.GetMember("k")), "v");
}

TEST_F(DyobjTest, AssignmentThroughBoundHandlesReplacesTheSlot) {
  DyobjAllocator* alloc = NewProbe();
  Dyobj anchor(alloc);  // a node keeps the allocator alive
  Dyobj obj(alloc);
  obj["a"].Set(int64_t{1});
  obj["b"].Set(int64_t{2});
  Dyobj replacement("new", alloc);

  // A handle from operator[] writes through to the member.
  Dyobj bound = obj["a"];
  bound = replacement;
  EXPECT_EQ(DyobjText(obj.GetMember("a")), "new");
  EXPECT_EQ(DyobjText(bound), "new");
  // Its copies keep the back-pointer too.
  Dyobj copy = obj.GetMember("b");
  copy = Dyobj(3.0, alloc);
  EXPECT_EQ(obj.GetMember("b").Kind(), qtk::dyobj::kDyobjDouble);

  // A plain handle only rebinds itself.
  Dyobj plain(alloc);
  Dyobj member_value = plain;  // shares the null node
  plain = obj;
  EXPECT_EQ(member_value.Kind(), qtk::dyobj::kDyobjNull);
  EXPECT_EQ(plain.Size(), 2);

  // Elements work the same way through At.
  Dyobj arr(alloc);
  arr.Append(int64_t{10});
  arr.Append(int64_t{11});
  Dyobj e = arr.At(1);
  e = replacement;
  EXPECT_EQ(DyobjText(arr.At(1)), "new");
  EXPECT_EQ(DyobjText(arr.At(0)), "10");
  EXPECT_EQ(arr.Size(), 2);

  // And through the element iterator: every element once, in order, each
  // handle bound to its element; a value that is not an array has none.
  std::vector<std::string> seen;
  for (Dyobj::ElementIterator it = arr.ElementBegin(); it != arr.ElementEnd(); ++it) {
    seen.push_back(DyobjText(it.Value()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"10", "new"}));
  arr.ElementBegin().Value() = Dyobj(int64_t{12}, alloc);
  EXPECT_EQ(DyobjText(arr.At(0)), "12");
  EXPECT_EQ(obj.ElementBegin(), obj.ElementEnd());
  EXPECT_EQ(Dyobj(alloc).ElementBegin(), Dyobj(alloc).ElementEnd());
}

TEST_F(DyobjTest, MembersKeepOrderAndDuplicates) {
  Dyobj obj(NewProbe());
  obj.SetMember("k", int64_t{1});
  obj.SetMember("x", "text");
  obj.SetMember("k", int64_t{2});
  EXPECT_EQ(obj.Size(), 3);
  EXPECT_EQ(obj.GetMember("k").getInt(), 1);
  EXPECT_EQ(obj["k"].getInt(), 1);  // finds, does not append
  EXPECT_EQ(obj.Size(), 3);

  std::vector<std::string> seen;
  for (Dyobj::MemberIterator it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
    seen.push_back(std::string(it.Name()) + "=" + DyobjText(it.Value()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"k=1", "x=text", "k=2"}));

  // FindMember: the first of duplicate keys, bound to its member; the end
  // for a missing key, a null name and a value that is not an object.
  Dyobj::MemberIterator found = obj.FindMember("k");
  ASSERT_NE(found, obj.MemberEnd());
  EXPECT_EQ(found, obj.MemberBegin());
  EXPECT_EQ(found.Value().getInt(), 1);
  found.Value() = Dyobj(int64_t{7}, obj.Allocator());
  EXPECT_EQ(obj.GetMember("k").getInt(), 7);
  EXPECT_EQ(obj.FindMember("X"), obj.MemberEnd());
  EXPECT_EQ(obj.FindMember(nullptr), obj.MemberEnd());
  EXPECT_EQ(Dyobj("k", obj.Allocator()).FindMember("k"), obj.MemberEnd());

  EXPECT_TRUE(obj.HasMember("x"));
  EXPECT_FALSE(obj.HasMember("X"));
  EXPECT_FALSE(obj.HasMember(nullptr));
  EXPECT_FALSE(Dyobj("x", obj.Allocator()).HasMember("x"));
  // A null name is stored as the empty key and is never found by name.
  obj.SetMember(nullptr, true);
  EXPECT_TRUE(obj.HasMember(""));
  EXPECT_EQ(obj.Size(), 4);
  Dyobj text_value("t", obj.Allocator());
  EXPECT_EQ(text_value.MemberBegin(), text_value.MemberEnd());
}

TEST_F(DyobjTest, ContainerWritesDiscardOtherKinds) {
  DyobjAllocator* alloc = NewProbe();
  Dyobj anchor(alloc);  // a node keeps the allocator alive
  Dyobj s("old text", alloc);
  s["m"].Set(true);
  EXPECT_EQ(s.Kind(), qtk::dyobj::kDyobjObject);
  EXPECT_EQ(s.Size(), 1);

  Dyobj t("old text", alloc);
  t.SetMember("m", int64_t{1});
  EXPECT_EQ(t.Size(), 1);

  Dyobj obj(alloc);
  obj["a"].Set(int64_t{1});
  obj.Append(int64_t{5});  // the object becomes an array
  EXPECT_EQ(obj.Kind(), qtk::dyobj::kDyobjArray);
  EXPECT_EQ(obj.Size(), 1);
  EXPECT_FALSE(obj.HasMember("a"));

  // SetKind with the same kind empties the value.
  obj.SetKind(qtk::dyobj::kDyobjArray);
  EXPECT_EQ(obj.Size(), 0);
  struct Case {
    int32_t kind;
    const char* text;
  } cases[] = {{0, "null"}, {3, ""}, {4, "false"}, {5, "0"}, {6, "0"}, {7, "0.000000"}};
  for (const Case& c : cases) {
    obj.SetKind(c.kind);
    EXPECT_EQ(obj.Kind(), c.kind);
    EXPECT_EQ(DyobjText(obj), c.text);
  }
}

TEST_F(DyobjTest, MissingMembersAndElementsReadAsNull) {
  DyobjAllocator* alloc = NewProbe();
  Dyobj anchor(alloc);  // a node keeps the allocator alive
  Dyobj arr(alloc);
  arr.Append(int64_t{1});
  arr.Append("two");

  Dyobj missing = arr.GetMember("k");  // not an object
  EXPECT_EQ(missing.Kind(), qtk::dyobj::kDyobjNull);
  EXPECT_EQ(missing.Size(), 0);
  EXPECT_EQ(DyobjText(missing), "null");
  EXPECT_NE(missing.Allocator(), alloc);

  Dyobj past = arr.At(2);
  EXPECT_EQ(past.Kind(), qtk::dyobj::kDyobjNull);
  EXPECT_EQ(past.Allocator(), alloc);
  EXPECT_EQ(arr.Size(), 2);
  past.Set(int64_t{9});  // not inserted anywhere
  EXPECT_EQ(arr.Size(), 2);

  Dyobj past_own = arr.AtOrNull(7);
  EXPECT_EQ(past_own.Kind(), qtk::dyobj::kDyobjNull);
  EXPECT_NE(past_own.Allocator(), alloc);
  EXPECT_EQ(DyobjText(arr.AtOrNull(1)), "two");
  EXPECT_EQ(Dyobj(alloc).At(0).Kind(), qtk::dyobj::kDyobjNull);

  Dyobj obj(alloc);
  obj["a"].Set(int64_t{1});
  EXPECT_EQ(obj.GetMember("b").Kind(), qtk::dyobj::kDyobjNull);
  EXPECT_EQ(obj.GetMember(nullptr).Kind(), qtk::dyobj::kDyobjNull);
  EXPECT_EQ(obj.Size(), 1);
}

TEST_F(DyobjTest, ToTextFormatsScalars) {
  DyobjAllocator* alloc = NewProbe();
  Dyobj anchor(alloc);  // a node keeps the allocator alive
  EXPECT_EQ(DyobjText(Dyobj(2.5, alloc)), "2.500000");
  EXPECT_EQ(DyobjText(Dyobj(int64_t{-3}, alloc)), "-3");
  EXPECT_EQ(DyobjText(Dyobj(false, alloc)), "false");

  std::string out = "keep";
  Dyobj obj(alloc);
  obj.SetKind(qtk::dyobj::kDyobjObject);
  EXPECT_FALSE(obj.ToText(out));
  Dyobj arr(alloc);
  arr.SetKind(qtk::dyobj::kDyobjArray);
  EXPECT_FALSE(arr.ToText(out));
  Dyobj blob(alloc);
  blob.SetKind(qtk::dyobj::kDyobjBlob);
  EXPECT_FALSE(blob.ToText(out));
  EXPECT_EQ(out, "keep");

  // Large doubles are written out in full, not cut at 63 characters.
  std::string big;
  ASSERT_TRUE(Dyobj(1e300, alloc).ToText(big));
  EXPECT_EQ(big.size(), 308u);
  EXPECT_EQ(big.substr(0, 3), "100");
  EXPECT_EQ(big.substr(big.size() - 7), ".000000");
  ASSERT_TRUE(Dyobj(-1.7976931348623157e308, alloc).ToText(big));
  EXPECT_EQ(big.size(), 317u);
}

TEST_F(DyobjTest, TypedReadsConvert) {
  DyobjAllocator* alloc = NewProbe();
  Dyobj anchor(alloc);  // a node keeps the allocator alive
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Dyobj v;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    int8_t i8;
    uint8_t u8;
    double f64;
    bool truth;
  } cases[] = {
      {Dyobj(true, alloc), 1, 1, 1, 1, 1, 1, 1.0, true},
      {Dyobj(false, alloc), 0, 0, 0, 0, 0, 0, 0.0, false},
      {Dyobj(int64_t{-1}, alloc), -1, UINT32_MAX, -1, UINT64_MAX, -1, 255, -1.0, true},
      {Dyobj(int64_t{0x100000005}, alloc), 5, 5, 0x100000005, 0x100000005, 5, 5, 4294967301.0, true},
      {Dyobj(uint64_t{300}, alloc), 300, 300, 300, 300, 44, 44, 300.0, true},
      {Dyobj(uint64_t{0}, alloc), 0, 0, 0, 0, 0, 0, 0.0, false},
      {Dyobj(-2.9, alloc), -2, 0, -2, 0, -2, 0, -2.9, true},
      {Dyobj(2.9, alloc), 2, 2, 2, 2, 2, 2, 2.9, true},
      // Out-of-range doubles saturate; NaN reads as 0.
      {Dyobj(1e20, alloc), INT32_MAX, UINT32_MAX, INT64_MAX, UINT64_MAX, 127, 255, 1e20, true},
      {Dyobj(-1e20, alloc), INT32_MIN, 0, INT64_MIN, 0, -128, 0, -1e20, true},
      {Dyobj(kNaN, alloc), 0, 0, 0, 0, 0, 0, kNaN, false},
      {Dyobj(1e-9, alloc), 0, 0, 0, 0, 0, 0, 1e-9, false},
      {Dyobj(1e-7, alloc), 0, 0, 0, 0, 0, 0, 1e-7, true},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    int32_t i32 = 99;
    uint32_t u32 = 99;
    int64_t i64 = 99;
    uint64_t u64 = 99;
    int8_t i8 = 99;
    uint8_t u8 = 99;
    double f64 = 99;
    float f32 = 99;
    bool truth = false;
    ASSERT_TRUE(c.v.Get(i32) && c.v.Get(u32) && c.v.Get(i64) && c.v.Get(u64) && c.v.Get(i8) && c.v.Get(u8) &&
                c.v.Get(f64) && c.v.Get(f32) && c.v.Get(truth));
    EXPECT_EQ(i32, c.i32);
    EXPECT_EQ(u32, c.u32);
    EXPECT_EQ(i64, c.i64);
    EXPECT_EQ(u64, c.u64);
    EXPECT_EQ(i8, c.i8);
    EXPECT_EQ(u8, c.u8);
    if (isnan(c.f64)) {
      EXPECT_TRUE(isnan(f64));
    } else {
      EXPECT_EQ(f64, c.f64);
      EXPECT_EQ(f32, static_cast<float>(c.f64));
    }
    EXPECT_EQ(truth, c.truth);
    EXPECT_EQ(c.v.IsTrue(), c.truth);
    EXPECT_EQ(c.v.getInt(), c.i32);
  }
  EXPECT_EQ(Dyobj(2.75, alloc).getFloat(), 2.75f);

  // Other kinds: false, outputs untouched; IsTrue false; getInt 0.
  Dyobj text("1", alloc);
  Dyobj obj(alloc);
  obj["a"].Set(true);
  for (const Dyobj& v : {text, obj, Dyobj(alloc)}) {
    int32_t i32 = 42;
    bool b = true;
    double d = 4.5;
    EXPECT_FALSE(v.Get(i32));
    EXPECT_FALSE(v.Get(b));
    EXPECT_FALSE(v.Get(d));
    EXPECT_EQ(i32, 42);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 4.5);
    EXPECT_FALSE(v.IsTrue());
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(v.getFloat(), 0.0f);
  }
}

TEST_F(DyobjTest, GetStringAndToTextMap) {
  DyobjAllocator* alloc = NewProbe();
  Dyobj anchor(alloc);  // a node keeps the allocator alive
  std::string s = "keep";
  EXPECT_FALSE(Dyobj(int64_t{1}, alloc).GetString(s));
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(Dyobj(static_cast<const char*>(nullptr), alloc).GetString(s));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(Dyobj("abc", alloc).GetString(s));
  EXPECT_EQ(s, "abc");

  Dyobj obj(alloc);
  obj.SetMember("n", int64_t{-1});
  obj.SetMember("s", "x");
  obj["o"]["inner"].Set(true);
  obj["a"].Append(int64_t{1});
  obj.SetMember("b", qtk::Buffer("z", 1));
  obj.SetMember("z", Dyobj(alloc));
  obj.SetMember("n", 2.0);
  std::map<std::string, std::string> map = {{"stale", "1"}};
  ASSERT_TRUE(obj.ToTextMap(map));
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"n", "2.000000"}, {"s", "x"}, {"z", "null"}}));

  std::map<std::string, std::string> untouched = {{"k", "v"}};
  EXPECT_FALSE(Dyobj("x", alloc).ToTextMap(untouched));
  EXPECT_EQ(untouched.size(), 1u);
}

TEST_F(DyobjTest, SetReplacesKindAndPayload) {
  DyobjAllocator* alloc = NewProbe();
  Dyobj v(alloc);
  Dyobj other = v;
  v.Set(qtk::Buffer("\x00\x01\x02", 3));
  EXPECT_EQ(other.Kind(), qtk::dyobj::kDyobjBlob);
  const std::string big(50000, 'q');  // a heap text replaced by a pooled one
  v.Set(big);
  v.Set("small");
  v.Set(int16_t{-2});
  EXPECT_EQ(other.Kind(), qtk::dyobj::kDyobjInt64);
  v.Set(uint32_t{7});
  EXPECT_EQ(other.Kind(), qtk::dyobj::kDyobjUint64);
  v.Set(0.5f);
  EXPECT_EQ(DyobjText(other), "0.500000");
  v.Set(std::string("s"));
  EXPECT_EQ(DyobjText(other), "s");
}

TEST_F(DyobjTest, PoolServesSmallBlocksAlignedAndGrowsByDoubling) {
  int deleted = 0, freed = 0;
  {
    DyobjProbeAllocator* pool = new DyobjProbeAllocator(&deleted, &freed);
    Dyobj holder(pool);  // keeps the allocator alive
    // holder's node took the first chunk of 256 bytes.
    EXPECT_EQ(pool->ChunkSize(), 256u);
    for (size_t n : {1u, 3u, 5u, 13u, 27u}) {
      void* p = pool->Alloc(n);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << n;
    }
    // The largest block is a text just below the pool limit with its origin
    // byte and terminator (rounded to 8); chunks stop growing there.
    EXPECT_EQ(pool->Alloc(40969), nullptr);
    EXPECT_NE(pool->Alloc(40968), nullptr);
    EXPECT_EQ(pool->ChunkSize(), 40968u);
  }
  EXPECT_EQ(deleted, 1);
}

TEST_F(DyobjTest, LongTextsAndBlobsBypassThePool) {
  int deleted = 0, freed = 0;
  DyobjProbeAllocator* pool = new DyobjProbeAllocator(&deleted, &freed);
  Dyobj holder(pool);
  const std::string just_below(40959, 'a');
  const std::string at_limit(40960, 'b');

  char* pooled = pool->CopyString(just_below.c_str());
  EXPECT_TRUE(pool->InCurrentChunk(pooled));
  char* heaped = pool->CopyString(at_limit.c_str());
  EXPECT_FALSE(pool->InCurrentChunk(heaped));
  EXPECT_EQ(std::string(heaped), at_limit);
  // Freeing a pooled text must not reach free() (ASan would report it) and
  // the heap one must be freed (LeakSanitizer would report it).
  pool->FreeString(pooled);
  pool->FreeString(heaped);
  pool->FreeString(nullptr);

  // A long text with an inner NUL looks short to strlen but still came
  // from the heap: FreeString must free it (LeakSanitizer checks).
  std::string with_nul(60000, 'c');
  with_nul[10] = '\0';
  char* long_with_nul = pool->CopyString(with_nul.data(), with_nul.size());
  EXPECT_FALSE(pool->InCurrentChunk(long_with_nul));
  EXPECT_STREQ(long_with_nul, "cccccccccc");
  EXPECT_EQ(0, memcmp(long_with_nul, with_nul.data(), with_nul.size()));
  pool->FreeString(long_with_nul);

  std::vector<uint8_t> bytes(40952, 7);
  qtk::dyobj::details::DyobjBlob* small = pool->NewBlob(bytes.data(), 40951);
  EXPECT_TRUE(pool->InCurrentChunk(small));
  qtk::dyobj::details::DyobjBlob* large = pool->NewBlob(bytes.data(), 40952);
  EXPECT_FALSE(pool->InCurrentChunk(large));
  pool->FreeBlob(small);
  pool->FreeBlob(large);
  pool->FreeBlob(nullptr);

  // The same through values: released with the document.
  holder.SetMember("t", at_limit);
  holder.SetMember("u", std::string_view(with_nul));
  holder.SetMember("b", qtk::Buffer(bytes.data(), bytes.size()));
  std::string text;
  holder.GetMember("u").GetString(text);
  EXPECT_EQ(text, "cccccccccc");
}

TEST_F(DyobjTest, LastReleaseFreesEveryNodeAndTheAllocator) {
  {
    Dyobj root(NewProbe());
    root["a"]["b"].Append("x");
    root["a"]["c"].Set(int64_t{1});
    root.SetMember("d", qtk::Buffer("b", 1));
    Dyobj keep = root.GetMember("a");
    root.SetKind(qtk::dyobj::kDyobjNull);  // "a" survives through keep
    EXPECT_EQ(deleted_, 0);
    EXPECT_EQ(keep.Size(), 2);
    EXPECT_EQ(nodes_freed_, 1);  // "d"
  }
  EXPECT_EQ(deleted_, 1);
  EXPECT_EQ(nodes_freed_, 6);  // d, x, b, c, a, root
}

// A plain pool tears a tree down without visiting its records one by one:
// nodes still held elsewhere, nodes of another allocator and heap texts and
// blobs must still be dealt with (ASan and LeakSanitizer check the rest).
TEST_F(DyobjTest, PlainPoolTeardownKeepsHeldNodesAndFreesHeapBlocks) {
  const std::string long_text(qtk::dyobj::details::kDyobjPoolLimit + 10, 'p');
  const std::string long_key(qtk::dyobj::details::kDyobjPoolLimit, 'k');
  const std::vector<uint8_t> bytes(qtk::dyobj::details::kDyobjPoolLimit, 9);
  Dyobj kept_list(qtk::dyobj::details::SimpleAllocator::Instance());
  Dyobj kept_text(qtk::dyobj::details::SimpleAllocator::Instance());
  {
    Dyobj root(new DyobjAllocator());
    root["a"]["list"].Append(long_text);
    root["a"]["list"].Append(qtk::Buffer(bytes.data(), bytes.size()));
    root["a"]["list"].Append(int64_t{3});
    root["a"].SetMember(long_key.c_str(), long_text);
    root["a"].SetMember("s", "short");
    root["b"].Append(qtk::Buffer(bytes.data(), bytes.size()));
    Dyobj foreign(new DyobjAllocator());
    foreign["k"].Append(long_text);
    root.SetMember("f", foreign);
    kept_list = root.GetMember("a").GetMember("list");  // binds the node only
    kept_text = root.GetMember("a").GetMember("s");
  }
  ASSERT_EQ(kept_list.Size(), 3);
  std::string text;
  ASSERT_TRUE(kept_list.At(0).GetString(text));
  EXPECT_EQ(text, long_text);
  EXPECT_EQ(kept_list.At(2).getInt(), 3);
  EXPECT_EQ(DyobjText(kept_text), "short");
  // The held nodes keep their allocator: new values can still be made there.
  kept_list.Append("more");
  EXPECT_EQ(kept_list.Size(), 4);
}

TEST_F(DyobjTest, MovedNodeKeepsItsOwnAllocator) {
  int other_deleted = 0, other_freed = 0;
  Dyobj doc(NewProbe());
  {
    Dyobj foreign(new DyobjProbeAllocator(&other_deleted, &other_freed));
    foreign["k"].Set("v");
    doc.SetMember("f", foreign);
  }
  EXPECT_EQ(other_deleted, 0);
  EXPECT_EQ(DyobjText(doc.GetMember("f").GetMember("k")), "v");
  doc.SetKind(qtk::dyobj::kDyobjNull);
  EXPECT_EQ(other_deleted, 1);
  EXPECT_EQ(deleted_, 0);
}

TEST_F(DyobjTest, HeapAllocatorBuildsAndFreesDocuments) {
  qtk::dyobj::details::SimpleAllocator* heap = qtk::dyobj::details::SimpleAllocator::Instance();
  EXPECT_EQ(heap, qtk::dyobj::details::SimpleAllocator::Instance());
  Dyobj root(heap);
  root["list"].Append("one");
  root["list"].Append(qtk::Buffer("12", 2));
  root.SetMember("n", uint64_t{5});
  root["list"] = Dyobj(int64_t{1}, heap);  // frees the old list
  EXPECT_EQ(root.GetMember("list").getInt(), 1);
  EXPECT_EQ(root.Size(), 2);
  // Everything goes back to the heap when the handle goes (LeakSanitizer).
}

}  // namespace
