/*
 * Pins down how containers of map elements are created, removed and filtered by the view. A
 * business fills its container with SetElements, UpdateVisibility then works out which elements
 * show, and CollectElements gathers them across containers. The manager takes just the new region,
 * while a container called directly is given the previous region and the new one. Tests identify
 * elements by name, because the results are compared as sets without regard to order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/map_style_elements_manager.h"

namespace {

using veld::MapStyleElementsContainer;
using veld::MapStyleElementsManager;
using veld::StyleElementRef;
using veld::StyleElementsRegion;

StyleElementRef ElementsItemAt(double x, double y, const std::string& name) {
  StyleElementRef item = vitrel::MakeSmart<veld::BaseLabelItem>();
  item->world_x = x;
  item->world_y = y;
  item->name = name;
  return item;
}

// A set hides repeats, so a test that must rule out duplicates also checks the size of the vector.
std::set<std::string> ElementsNames(const std::vector<StyleElementRef>& items) {
  std::set<std::string> names;
  for (const StyleElementRef& item : items) names.insert(item->name);
  return names;
}

std::set<std::string> VisibleNames(const MapStyleElementsContainer& container) {
  std::vector<StyleElementRef> visible;
  container.GetVisibleElements(visible);
  return ElementsNames(visible);
}

const StyleElementsRegion kElementsUnitRegion{0.0, 0.0, 1.0, 1.0};
// Used as the previous region when a container gets its first update.
const StyleElementsRegion kElementsEmptyRegion{};

TEST(MapStyleElementsTest, ContainersAreMadeOncePerNameAndOutliveRemovalWhileHeld) {
  MapStyleElementsManager manager;
  // The empty name is skipped and the second "a" finds the container already made, so three names
  // give one container.
  manager.createBusinessContainers({"a", "", "a"});
  EXPECT_EQ(1u, manager.ContainerCount());
  auto first = manager.FindContainer("a");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(nullptr, manager.FindContainer(""));

  // Opening again keeps the container and its elements.
  first->SetElements({ElementsItemAt(0.5, 0.5, "p")});
  manager.createBusinessContainers({"a", "b"});
  EXPECT_EQ(first, manager.FindContainer("a"));
  EXPECT_EQ(2u, manager.ContainerCount());

  // Removing a name that was never opened changes nothing.
  manager.removeBusinessContainers({"unknown"});
  EXPECT_EQ(2u, manager.ContainerCount());
  manager.removeBusinessContainers({"a"});
  EXPECT_EQ(nullptr, manager.FindContainer("a"));
  EXPECT_EQ(1u, manager.ContainerCount());
  // A holder of the removed container still reads it.
  std::vector<StyleElementRef> held;
  first->GetElements(held);
  EXPECT_EQ(std::set<std::string>{"p"}, ElementsNames(held));
}

TEST(MapStyleElementsTest, FirstUpdateShowsAllThenOnlyThoseInside) {
  MapStyleElementsManager manager;
  manager.createBusinessContainers({"biz"});
  auto container = manager.FindContainer("biz");
  container->SetElements({ElementsItemAt(0.5, 0.5, "in"), ElementsItemAt(5.0, 5.0, "out")});

  // Nothing was visible: every element shows, even for an empty region.
  manager.UpdateVisibility(kElementsEmptyRegion);
  EXPECT_EQ((std::set<std::string>{"in", "out"}), VisibleNames(*container));

  // From the second update on the region filters: "out" at 5, 5 was shown before and is now
  // dropped.
  manager.UpdateVisibility(kElementsUnitRegion);
  EXPECT_EQ(std::set<std::string>{"in"}, VisibleNames(*container));

  // The view moves away from both.
  manager.UpdateVisibility(StyleElementsRegion{10.0, 10.0, 11.0, 11.0});
  EXPECT_TRUE(VisibleNames(*container).empty());
}

TEST(MapStyleElementsTest, BorderAndEpsilonCountAsInside) {
  struct Case {
    double x;
    double y;
    bool inside;
  };
  // Each side is tried just beyond the border: 1e-7 outside still counts as inside, 1.5e-7 does
  // not. A change of the tolerance in either direction past these values fails here.
  const Case cases[] = {
      {0.0, 0.0, true},           {1.0, 1.0, true},      {0.0, 1.0, true},           {-1e-7, 0.5, true},
      {1.0 + 1e-7, 0.5, true},    {0.5, -1e-7, true},    {0.5, 1.0 + 1e-7, true},    {-1.5e-7, 0.5, false},
      {1.0 + 1.5e-7, 0.5, false}, {0.5, -1.5e-7, false}, {0.5, 1.0 + 1.5e-7, false}, {2.0, 2.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.inside, kElementsUnitRegion.Contains(c.x, c.y)) << c.x << "," << c.y;
  }

  // The same through a container: a visible element on the border stays.
  MapStyleElementsContainer container;
  container.SetElements({ElementsItemAt(-1e-7, 1.0 + 1e-7, "corner"), ElementsItemAt(-1.5e-7, 0.5, "off")});
  // The first update shows both elements whatever the region, so it takes the second one to drop
  // "off".
  container.UpdateVisibility(kElementsEmptyRegion, kElementsUnitRegion);
  container.UpdateVisibility(kElementsUnitRegion, kElementsUnitRegion);
  EXPECT_EQ(std::set<std::string>{"corner"}, VisibleNames(container));
}

TEST(MapStyleElementsTest, OnlyElementsEnteringTheViewAreAdded) {
  MapStyleElementsContainer container;
  StyleElementRef kept = ElementsItemAt(0.5, 0.5, "kept");
  StyleElementRef hidden = ElementsItemAt(0.9, 0.9, "hidden");
  StyleElementRef entering = ElementsItemAt(1.5, 0.5, "entering");
  container.SetElements({kept, hidden, entering});
  container.UpdateVisibility(kElementsEmptyRegion, kElementsUnitRegion);  // first: all visible
  // Shrinking the view to 0.6 hides "hidden" at 0.9, and "entering" at 1.5 goes as well because it
  // is outside.
  container.UpdateVisibility(kElementsUnitRegion, StyleElementsRegion{0.0, 0.0, 0.6, 0.6});
  EXPECT_EQ(std::set<std::string>{"kept"}, VisibleNames(container));

  // Widening the view shows what entered it: "hidden" was outside the last
  // region, "entering" outside every earlier one.
  container.UpdateVisibility(StyleElementsRegion{0.0, 0.0, 0.6, 0.6}, StyleElementsRegion{0.0, 0.0, 2.0, 1.0});
  EXPECT_EQ((std::set<std::string>{"kept", "hidden", "entering"}), VisibleNames(container));
}

// An element that lies in both the previous and the new region does not enter the view, so the
// rule for entering elements alone would never show it. Replacing the elements must therefore make
// the next update test them against the region afresh.
TEST(MapStyleElementsTest, NewElementsInBothRegionsBecomeVisibleAfterSetElements) {
  MapStyleElementsManager manager;
  manager.createBusinessContainers({"biz"});
  auto container = manager.FindContainer("biz");
  container->SetElements({ElementsItemAt(0.2, 0.2, "old")});
  manager.UpdateVisibility(kElementsUnitRegion);
  manager.UpdateVisibility(kElementsUnitRegion);
  EXPECT_EQ(std::set<std::string>{"old"}, VisibleNames(*container));

  // The view does not move; the business replaces its elements: the old
  // one goes, the new one in the unchanged view shows.
  container->SetElements({ElementsItemAt(0.3, 0.3, "new"), ElementsItemAt(3.0, 3.0, "far")});
  // Unlike the very first update, this one does not show everything: "far" at 3, 3 stays hidden.
  manager.UpdateVisibility(kElementsUnitRegion);
  EXPECT_EQ(std::set<std::string>{"new"}, VisibleNames(*container));
  // And the next frame keeps it.
  manager.UpdateVisibility(kElementsUnitRegion);
  EXPECT_EQ(std::set<std::string>{"new"}, VisibleNames(*container));
}

TEST(MapStyleElementsTest, CollectGivesVisibleOrEveryElementOnce) {
  MapStyleElementsManager manager;
  manager.createBusinessContainers({"a", "b"});
  manager.FindContainer("a")->SetElements({ElementsItemAt(0.5, 0.5, "a-in"), ElementsItemAt(4.0, 4.0, "a-out")});
  manager.FindContainer("b")->SetElements({ElementsItemAt(0.1, 0.9, "b-in")});
  manager.UpdateVisibility(kElementsUnitRegion);  // first: all
  // The second update is needed to hide "a-out", since the first one shows all elements.
  manager.UpdateVisibility(kElementsUnitRegion);

  // The stale entry proves that CollectElements replaces the contents of the vector and does not
  // append: the size below is 2, not 3.
  std::vector<StyleElementRef> out{ElementsItemAt(0, 0, "stale")};
  manager.CollectElements(out, false);
  EXPECT_EQ(2u, out.size());
  EXPECT_EQ((std::set<std::string>{"a-in", "b-in"}), ElementsNames(out));

  // With true the hidden "a-out" is included, so the count goes from 2 to 3.
  manager.CollectElements(out, true);
  EXPECT_EQ(3u, out.size());
  EXPECT_EQ((std::set<std::string>{"a-in", "a-out", "b-in"}), ElementsNames(out));
  // Collected elements are held: they outlive their business.
  manager.removeBusinessContainers({"a", "b"});
  EXPECT_EQ(0u, manager.ContainerCount());
  EXPECT_EQ(
      "a-out",
      std::find_if(out.begin(), out.end(), [](const StyleElementRef& e) { return e->name == "a-out"; })->Get()->name);
}

}  // namespace
