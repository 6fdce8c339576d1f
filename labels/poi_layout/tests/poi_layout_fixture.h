// A built POI card with every kind of field set, for the packing and cache
// tests.
#pragma once

#include <memory>
#include <string>

#include "labels/poi_layout/poi_layout.h"
#include "labels/poi_layout/poi_layout_pack.h"
#include "qtk/codec/data_block.h"

namespace poi_layout_test {

inline std::unique_ptr<veld::PoiViewNode> MakeNode(const std::string& id, bool withText, bool withImage) {
  auto n = std::make_unique<veld::PoiViewNode>();
  n->id = id;
  n->kind = 3;
  // Gives 0.5, 1.0 and so on up to 4.0: eight different values, each exact as a float, so a
  // swapped or rounded element shows up.
  for (int i = 0; i < 8; ++i) n->frame[i] = 0.5f * static_cast<float>(i + 1);
  n->flag1 = true;
  n->byte3 = 200;
  n->value4 = -70000;
  n->rects.push_back(veld::PoiBox{{1.0f, 2.0f, 3.0f, 4.0f}});
  n->flag5 = true;
  n->value6 = 1.25f;
  if (withText) {
    auto t = std::make_unique<veld::PoiTextPart>();
    // Four one-unit glyphs, the last of them outside ASCII. Their order counts: the pack test
    // looks for 0xE9 at index 3 and for the two-unit character at index 4.
    const uint16_t cafe[] = {'C', 'a', 'f', 0xE9};
    for (uint16_t u : cafe) {
      veld::PoiGlyphItem g;
      g.character = glyph::GlyphCharacter(u);
      g.metrics[0] = 12.0f;
      g.metricsWord = 7;
      g.x = 3.5f;
      g.advance = 11.0f;
      g.index = static_cast<uint16_t>(u);
      g.flags = 1;
      // The pack test depends on this id: reading a layout replaces it, and the test writes 0x1234
      // back before it compares bytes. A new value here has to be changed there too.
      g.fontId = 0x1234;
      g.key = 0x1122334455667788ull;
      t->block.glyphs.push_back(std::move(g));
    }
    const uint16_t pair[] = {0xD83D, 0xDE00};  // a character of two units
    veld::PoiGlyphItem emoji;
    emoji.character = glyph::GlyphCharacter(pair, 2);
    emoji.fontId = 0x1234;
    t->block.glyphs.push_back(std::move(emoji));
    t->block.lines.push_back(veld::PoiLineItem{0, 1.0f, 2.0f, 5, 1, 44.0f, 16.0f});
    t->block.width = 44.0f;
    t->block.height = 16.0f;
    t->fontSize = 24.0f;
    t->fontName = "sans";
    t->fontStyle = 328080;
    t->flag = true;
    t->value1 = 2;
    t->value2 = -0.5f;
    t->value3 = 65536;
    n->text = std::move(t);
  }
  if (withImage) {
    auto m = std::make_unique<veld::PoiImagePart>();
    m->flag1 = true;
    m->source = "res://icons/cafe.png";
    m->key = 0xFFFFFFFFFFull;
    // Signed values of different stored widths: in MessagePack's shortest form -1 and 2 take one
    // byte each, -300 takes three.
    m->flags.list2 = {-1, 2, -300};
    m->flags.flag5 = true;
    m->flags.list6 = {70000};
    m->value6 = -100;
    m->values7 = {0.25f, 4.0f};
    m->value10 = -2;
    m->value11 = 255;
    m->list12 = {1, 2, 3};
    m->box14 = veld::PoiBox{{9.0f, 8.0f, 7.0f, 6.0f}};
    m->value15 = 40000;
    n->image = std::move(m);
  }
  n->hasOptionalText = true;
  n->optionalText = "optional";
  n->strings = {"a", "", "c"};
  // Edges of MessagePack's integer forms: 127 is the last one-byte value, 128 needs a uint 8,
  // 65536 is the first to need a uint 32, and 4294967295 is the largest uint 32.
  n->integersA = {0, 127, 128, 65536, 4294967295u};
  n->byte7 = 7;
  n->flag8 = true;
  n->byte9 = 9;
  n->signed10 = -128;
  n->string11 = "eleven";
  return n;
}

inline vitrel::SmartPtr<veld::PoiLayout> MakeLayout() {
  auto t = vitrel::MakeSmart<veld::PoiLayoutTemplate>();
  t->flagA = true;
  t->byteC = 3;
  t->flagBits = veld::PoiLayoutTemplate::kFlagNoTransition | 1u;
  t->scaleMillis = 1500;
  t->bounds = veld::PoiRect{{1.0f, 2.0f, 3.0f, 4.0f}};
  for (int s = 0; s < 2; ++s) {
    veld::PoiLayoutSlot slot;
    slot.bounds = veld::PoiRect{{-1.0f, -2.0f, 30.0f, 40.0f}};
    slot.values[4] = 5.0f;
    slot.value = s;
    slot.name = s == 0 ? "normal" : "selected";
    // Slot 0's root gets an image and slot 1's does not, which leaves slot 1's root with neither
    // part; the stored-form test reads its two nils.
    slot.root = MakeNode("root" + std::to_string(s), false, s == 0);
    slot.root->children.push_back(MakeNode("icon", false, true));
    slot.root->children.push_back(MakeNode("name", true, false));
    slot.root->children[1]->children.push_back(MakeNode("leaf", false, false));
    t->slots.push_back(std::move(slot));
  }
  // Listed with 10 first, yet the pack test expects -5 from begin(), so the container has to order
  // by key.
  t->slotByKey = {{10, 0}, {-5, 1}};
  t->defaultSlot = 1;

  auto d = vitrel::MakeSmart<veld::PoiLayoutData>();
  d->intValues = {{1, -1}, {2, 1000000}};
  d->textValues = {{3, "Cafe"}, {-4, "Bar"}};
  d->names = {"icon", "name"};
  veld::PoiNamedEntry entry;
  entry.name = "div";
  entry.flag = true;
  entry.text = "${name}";
  entry.value = 12;
  veld::PoiDataItem item;
  item.name = "name";
  item.value = "Cafe";
  item.rects.push_back(veld::PoiRect{{5.0f, 6.0f, 7.0f, 8.0f}});
  item.strings = {"x"};
  item.bounds = veld::PoiRect{{0.0f, 0.0f, 10.0f, 10.0f}};
  item.flag9 = true;
  item.value14 = 2.5f;
  item.value19 = -9;
  entry.items.push_back(item);
  d->entries.push_back(entry);
  // An entry without items, to check that an empty list survives next to a filled one.
  veld::PoiNamedEntry empty;
  empty.name = "empty";
  d->entries.push_back(empty);
  d->value = 77;
  d->flag = true;
  return vitrel::MakeSmart<veld::PoiLayout>(t, d);
}

// The stored form of `layout`; empty when it does not pack.
inline std::string Packed(const veld::PoiLayout& layout) {
  vitrel::DataBlock out(vitrel::kDataBlockTakeOver);
  if (!veld::PackPoiLayout(layout, &out)) return std::string();
  // The explicit size keeps zero bytes inside the packed data, and the copy outlives `out`, which
  // ends with this call.
  return std::string(static_cast<const char*>(out.data()), out.size());
}

}  // namespace poi_layout_test
