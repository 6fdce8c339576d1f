// The view's POI card pass: the cards its labels queue during a pass are
// built once the pass is over, labels of one content share one build (also
// in later passes), every living label's card takes the built layouts,
// and a label gone before the pass ended gets nothing.
#include "labels/point/view_poi_card_pass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "labels/card/card_entry_table.h"
#include "map_modules/components/card/map_card_wrapper.h"
#include "style/card/card_style_table.h"

namespace veld {
namespace {

PoiCardStyleSetRef PoiSet() {
  auto style = std::make_shared<PoiCardStyle>();
  style->name = "poi";
  auto table = std::make_shared<CZvCardStyleTable>();
  table->addEntry("poi", "<div><label id=\"name\">${name}</label></div>");
  auto set = std::make_shared<PoiCardStyleSet>();
  set->style = style;
  set->table = table;
  return set;
}

vitrel::SmartPtr<CardBindingRecord> Named(const std::string& name) {
  auto binding = vitrel::MakeSmart<CardBindingRecord>();
  binding->keys.push_back("${name}");
  binding->values.push_back({name});
  return binding;
}

std::shared_ptr<PoiCardTicket> Ticket() {
  auto ticket = std::make_shared<PoiCardTicket>();
  ticket->card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  return ticket;
}

std::string NameOn(const PoiCardTicket& ticket) {
  card::MapCardWrapper* w = ticket.card->layouts().firstWrapper();
  std::string text;
  return w != nullptr && w->getText("name", text) ? text : std::string("(none)");
}

TEST(ViewPoiCardPassTest, LabelsOfOneContentShareOneBuildAndEveryCardTakesItsLayouts) {
  ViewPoiCardPass pass;
  const PoiCardStyleSetRef set = PoiSet();
  const auto cafe = Named("Cafe");
  auto a = Ticket();
  auto b = Ticket();
  auto c = Ticket();
  ASSERT_TRUE(pass.queue(set, cafe.Get(), a));
  ASSERT_TRUE(pass.queue(set, Named("Cafe").Get(), b));
  ASSERT_TRUE(pass.queue(set, Named("Bar").Get(), c));
  EXPECT_EQ(3u, pass.queued());
  EXPECT_FALSE(a->built) << "nothing is built before the pass is over";
  EXPECT_EQ(nullptr, a->card->layouts().firstWrapper());
  pass.process();
  EXPECT_EQ(0u, pass.queued());
  for (const auto* t : {a.get(), b.get(), c.get()}) EXPECT_TRUE(t->built);
  EXPECT_EQ("Cafe", NameOn(*a));
  EXPECT_EQ("Cafe", NameOn(*b));
  EXPECT_EQ("Bar", NameOn(*c));
  // One build of the content (one template in the cache); every label's
  // card inflates and lays out its own.
  EXPECT_EQ(1u, pass.cache().templateCount());
  EXPECT_NE(a->card->layouts().firstWrapper(), b->card->layouts().firstWrapper());

  // A later pass: a label of a built content takes the cached card; a
  // label gone before the pass ends gets nothing.
  auto d = Ticket();
  auto gone = Ticket();
  vitrel::SmartPtr<CMapCardComponent> goneCard = gone->card;
  ASSERT_TRUE(pass.queue(set, cafe.Get(), d));
  ASSERT_TRUE(pass.queue(set, Named("Tea").Get(), gone));
  gone.reset();
  pass.process();
  EXPECT_TRUE(d->built);
  EXPECT_EQ("Cafe", NameOn(*d));
  EXPECT_EQ(nullptr, goneCard->layouts().firstWrapper());
  EXPECT_EQ(1u, pass.cache().templateCount());

  // Nothing to build is not queued.
  auto bare = std::make_shared<PoiCardTicket>();
  EXPECT_FALSE(pass.queue(nullptr, cafe.Get(), Ticket()));
  EXPECT_FALSE(pass.queue(set, cafe.Get(), nullptr));
  EXPECT_FALSE(pass.queue(set, cafe.Get(), bare));
  auto styleless = std::make_shared<PoiCardStyleSet>(*set);
  styleless->style = nullptr;
  EXPECT_FALSE(pass.queue(styleless, cafe.Get(), Ticket()));
  EXPECT_EQ(0u, pass.queued());
}

}  // namespace
}  // namespace veld
