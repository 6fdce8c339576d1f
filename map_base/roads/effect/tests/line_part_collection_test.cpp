/*
 * Checks how a line part collection numbers the elements of its merged parts, moves their key
 * lists to the common numbering, unites their boxes and refuses what 16-bit indexes cannot hold.
 * Parts come from MakePart, whose elements carry a value that shows which one a lookup found. The
 * last two tests cover the point lists of a part and the defaults of the label item base.
 */
#include "map_base/roads/effect/line_part_collection.h"

#include <gtest/gtest.h>

#include <memory>

#include "glyph/label_base/base_label_item.h"

namespace maco {
namespace {

class Element : public LinePartElement {
 public:
  explicit Element(int v) : value(v) {}
  int value;
};

// Gives the part a data buffer as well, since a part without one reports no elements. The values
// count up from first_value, so 201 is element 1 of the part made with 200.
std::unique_ptr<LinePart> MakePart(int elements, int first_value) {
  auto part = std::make_unique<LinePart>();
  part->data_.reset(new uint8_t[4]);
  for (int i = 0; i < elements; ++i) part->elements_.push_back(std::make_unique<Element>(first_value + i));
  return part;
}

int ValueAt(const LinePartCollection& c, uint32_t n) {
  // The cast is valid because the parts made by MakePart hold Element objects and nothing else. An
  // index without an element gives -1.
  auto* e = static_cast<Element*>(c.ElementAt(n));
  return e ? e->value : -1;
}

TEST(LinePartCollectionTest, FreshCollectionLocatesNothing) {
  LinePartCollection c;
  int32_t part = -1, local = -1;
  EXPECT_FALSE(c.Locate(0, &part, &local));
  // The start list has one entry more than there are parts, the last being the total. Even an
  // empty collection therefore has a start index 0, although it has no part 0.
  EXPECT_EQ(c.StartIndexes(), (std::vector<uint16_t>{0}));
  EXPECT_EQ(c.PartAt(0), nullptr);
  EXPECT_EQ(c.StartIndexOf(0), 0);
  EXPECT_EQ(c.StartIndexOf(1), -1);
  EXPECT_EQ(c.StartIndexOf(-1), -1);
}

TEST(LinePartCollectionTest, RunningIndexesAndKeyLists) {
  LinePartCollection c;
  ASSERT_TRUE(c.Merge(MakePart(3, 100)));
  auto second = MakePart(2, 200);
  // Key lists hold indexes local to their part. The part is merged behind 3 elements, so {0, 2}
  // becomes {3, 5}.
  second->key_lists[7] = {0, 2};
  ASSERT_TRUE(c.Merge(std::move(second)));
  EXPECT_EQ(c.StartIndexes(), (std::vector<uint16_t>{0, 3, 5}));
  struct Case {
    // Index 3 is the first element of the second part, so a start index belongs to the part it
    // opens. Index 5 equals the total and is already outside.
    uint32_t n;
    bool found;
    int32_t part, local, value;
  } cases[] = {{0, true, 0, 0, 100}, {2, true, 0, 2, 102}, {3, true, 1, 0, 200},
               {4, true, 1, 1, 201}, {5, false, 0, 0, -1}, {70000, false, 0, 0, -1}};
  for (int round = 0; round < 2; ++round) {  // the second round answers from the cache
    for (const Case& k : cases) {
      int32_t part = -1, local = -1;
      EXPECT_EQ(c.Locate(k.n, &part, &local), k.found) << k.n;
      if (k.found) {
        EXPECT_EQ(part, k.part) << k.n;
        EXPECT_EQ(local, k.local) << k.n;
      }
      EXPECT_EQ(ValueAt(c, k.n), k.value) << k.n;
    }
  }
  ASSERT_TRUE(c.KeyList(7));
  EXPECT_EQ(*c.KeyList(7), (std::vector<uint32_t>{3, 5}));
  EXPECT_EQ(c.KeyList(8), nullptr);
  EXPECT_EQ(c.PartAt(1)->number, 1);
  EXPECT_EQ(c.PartAt(2), nullptr);
  EXPECT_EQ(c.PartAt(0xFFFFFFFFu), nullptr);
}

TEST(LinePartCollectionTest, BoxesUniteOnlyValidPartBoxes) {
  LinePartCollection c;
  auto a = MakePart(1, 0);
  a->SetBox(0, 0, 10, 10);  // widened by 1
  c.Merge(std::move(a));
  auto flat = MakePart(1, 0);
  // Set directly, without the widening of SetBox. Its y reaches 60, so the expected upper edge of
  // 11 shows that this box was left out.
  flat->box_ = LineBox{50, 0, 50, 60};  // min x == max x: invalid
  c.Merge(std::move(flat));
  auto b = MakePart(1, 0);
  b->SetBox(5, -20, 30, 5);
  c.Merge(std::move(b));
  EXPECT_DOUBLE_EQ(c.Box().min_x, -1);
  EXPECT_DOUBLE_EQ(c.Box().min_y, -21);
  EXPECT_DOUBLE_EQ(c.Box().max_x, 31);
  EXPECT_DOUBLE_EQ(c.Box().max_y, 11);
}

TEST(LinePartCollectionTest, MergePastSixteenBitsIsRefused) {
  LinePartCollection c;
  ASSERT_TRUE(c.Merge(MakePart(65000, 0)));
  // 65,000 + 600 passes 65,535, so the part is refused as a whole.
  EXPECT_FALSE(c.Merge(MakePart(600, 0)));
  auto keyed = MakePart(10, 0);
  keyed->key_lists[1] = {9, 600};  // a local index beyond its part would pass 65,535
  EXPECT_FALSE(c.Merge(std::move(keyed)));
  // A refused merge leaves no trace: no key list is added here, and the collection below has two
  // parts, not four. The part of 535 elements then fits exactly, 65,000 + 535 = 65,535.
  EXPECT_EQ(c.KeyList(1), nullptr);
  ASSERT_TRUE(c.Merge(MakePart(535, 0)));
  EXPECT_EQ(c.StartIndexes().back(), 65535);
  EXPECT_EQ(c.Parts().size(), 2u);
  int32_t part = -1, local = -1;
  EXPECT_TRUE(c.Locate(65534, &part, &local));
  EXPECT_EQ(local, 534);
}

TEST(LinePartCollectionTest, PartHasElementsAndPointLists) {
  LinePart part;
  EXPECT_FALSE(part.HasElements());
  part.elements_.push_back(std::make_unique<Element>(1));
  EXPECT_FALSE(part.HasElements());  // no data buffer
  part.data_.reset(new uint8_t[1]);
  EXPECT_TRUE(part.HasElements());

  LinePointList pairs;
  const int32_t xy[] = {1, 2, 3, 4};
  // The first argument selects the layout: 2 stores x, y pairs, and 0 in the second list below
  // stores triples.
  pairs.CopyFrom(2, 2, xy);
  // Room for three values is needed even for pairs, because PointAt also writes a z of 0. The
  // nines show that it was written.
  int32_t p[3] = {9, 9, 9};
  EXPECT_TRUE(pairs.PointAt(1, p));
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[2], 0);
  EXPECT_FALSE(pairs.PointAt(2, p));  // i equal to the count
  EXPECT_FALSE(pairs.PointAt(-1, p));
  LinePointList triples;
  const int32_t xyz[] = {1, 2, 3, 4, 5, 6};
  triples.CopyFrom(0, 2, xyz);
  EXPECT_TRUE(triples.PointAt(1, p));
  EXPECT_EQ(p[2], 6);
  triples.CopyFrom(2, 5, nullptr);  // null source: unchanged
  EXPECT_EQ(triples.Count(), 2u);
  LinePointList empty;
  EXPECT_FALSE(empty.PointAt(0, p));
}

// The label item base's defaults: a new item, Relayout reaching an
// override of Layout, the stored label type and the truncated anchor.
class CountingLabelItem : public veld::BaseLabelItem {
 public:
  void Layout() override { ++layouts; }
  int layouts = 0;
};

TEST(LabelItemBaseTest, DefaultsRelayoutLabelTypeAndAnchor) {
  vitrel::SmartPtr<CountingLabelItem> item = vitrel::MakeSmart<CountingLabelItem>();
  EXPECT_EQ(veld::kDefaultLabelType, item->label_type);
  EXPECT_EQ(veld::kDefaultLabelState, item->state);
  EXPECT_EQ(0.0f, item->alpha);
  // The calls go through a base pointer, so the count of 1 shows that Relayout reaches the
  // override.
  veld::BaseLabelItem* base = item.Get();
  base->Relayout();
  EXPECT_EQ(1, item->layouts);
  base->SetLabelType(0x40004);
  EXPECT_EQ(0x40004u, item->label_type);
  EXPECT_FALSE(base->IsSameText(base));
  EXPECT_EQ(nullptr, base->GetText());
  EXPECT_EQ(0u, base->GetTextHash());

  struct Case {
    double x, y;
    int32_t ax, ay;
  } cases[] = {{3.9, -2.7, 3, -2}, {-0.5, 0.5, 0, 0}, {1e12, -1e12, INT32_MAX, INT32_MIN}};
  // The anchor is cut toward zero, so -2.7 gives -2 and not -3. Values outside the 32-bit range
  // are held at its ends, since converting them directly is undefined in C++.
  for (const Case& c : cases) {
    item->world_x = c.x;
    item->world_y = c.y;
    int32_t x = 7, y = 7;
    base->GetAnchor(&x, &y);
    EXPECT_EQ(c.ax, x) << c.x;
    EXPECT_EQ(c.ay, y) << c.y;
  }
}

}  // namespace
}  // namespace maco
