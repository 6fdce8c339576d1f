// Card layout texts from outside: the bytes are a layout text, then, after
// each line "---", a style text. The layout is inflated into a card, laid
// out, hit-tested at a few points and copied; each style text is applied to
// every view of the tree (groups then lay out their nine-patch), parsed as declarations and its values read with
// the style value parsers; the tree is laid out again. The layout then goes
// into a map card wrapper: each "key=value" line of a section is applied as
// a parameter ("|" separating several values) and as a bound style value,
// the whole section is every view's content update of each kind (label
// texts through their text formats) and a text format itself; the wrapper
// measures, hides unfilled placeholders and answers taps. The card's labels
// and rich texts measure their text with a glyph engine of fixed metrics.
// The styled card is drawn offscreen through an in-memory canvas: the
// read-back is the root's size or nothing, and every texture goes with the
// canvas.
// Last, the layout becomes a map card component's card (parameters from
// the sections' "key=value" lines), once alone and once as the cards of a
// marker layout (one per section): its render nodes are built, its size
// and node rectangles read, its images' overlaps counted and it answers
// taps; then its nodes transition to the marker layout's in every state.
// Each section line is also read as an animation specification. Each
// section's first line is a point's name and its second its icon URI: the
// built-in name-and-icon card lays them out (with the card's events and
// queries on its views, and the off-thread build of a copy, which must
// give the card's own rectangles).
// Whatever the text, frames and text sizes stay finite, a copy keeps the tree's shape and ids, views
// nest at most 64 deep, a tap that misses leaves its output empty, and
// nothing is read outside a buffer (ASan).
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devkit/card_canvas/card_raster_canvas.h"
#include "fuzz/fuzz_input.h"
#include "glyph/engine/glyph_engine.h"
#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_bitmap.h"
#include "map_modules/components/card/card_text_format.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/layout_inflator.h"
#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card/style_declarations.h"
#include "map_modules/components/card/style_values.h"
#include "map_modules/components/card_build_request.h"
#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_component/card_state_animator.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_views.h"
#include "map_modules/components/map_card_component.h"

namespace {

constexpr size_t kCardLayoutFuzzMaxBytes = 1 << 15;
constexpr float kProbes[][2] = {{0.0f, 0.0f}, {5.0f, 5.0f}, {50.0f, 20.0f}, {-1.0f, 1e9f}};

void CheckLayout(bool ok) {
  if (!ok) abort();
}

// Every URL has a 40 x 20 bitmap: a nine-patch with content padding when
// the URL holds a "9", else a plain one.
class FuzzImageSource : public veld::card::ImageSource {
 public:
  veld::card::BitmapHandle getImage(const std::string& url) override {
    veld::card::BitmapHandle bitmap(new veld::card::Bitmap(kBitmapWidth * kBitmapHeight * 4));
    bitmap->setWidth(kBitmapWidth);
    bitmap->setHeight(kBitmapHeight);
    if (url.find('9') != std::string::npos) {
      const int32_t padding[4] = {3, 4, 2, 1};
      veld::card::NinePatchInfo info;
      info.set({5, 30}, {4, 15}, padding);
      bitmap->setNinePatchInfo(info);
      bitmap->setNinePatch(true);
    }
    return bitmap;
  }

 private:
  static constexpr int32_t kBitmapWidth = 40;
  static constexpr int32_t kBitmapHeight = 20;
};

// Labels measure with this engine: every glyph half the font size wide.
constexpr int32_t kCardFuzzGlyphEngineId = 9301;

class CardFuzzFontLoader : public glyph::FontLoader {
 public:
  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& m) override {
    const float size = request.font.getSize();
    m.ad = size * 0.5f;
    m.w = size * 0.4f;
    m.h = size;
    m.t = size * 0.8f;
    return true;
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData&) override { return false; }
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& fm) override {
    fm.at = request.size * 0.8f;
    fm.dt = request.size * 0.2f;
    fm.ht = fm.at + fm.dt;
    return true;
  }
};

glyph::FontLoader* CreateCardFuzzLoader() { return std::make_unique<CardFuzzFontLoader>().release(); }

void EnsureGlyphEngine() {
  static glyph::GlyphEngine* engine = [] {
    glyph::GlyphEngine* made =
        std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kCardFuzzGlyphEngineId).release();
    made->getDataLoader()->setFontLoaderCreator(&CreateCardFuzzLoader, nullptr);
    return made;
  }();
  (void)engine;
}

void Collect(veld::card::View* view, int depth, std::vector<veld::card::View*>& out) {
  CheckLayout(depth <= veld::card::kMaxViewDepth + 1);
  out.push_back(view);
  if (view->getType() != veld::card::kViewGroup) return;
  for (const auto& entry : static_cast<veld::card::ViewGroup*>(view)->getChildren()) {
    Collect(entry.second.get(), depth + 1, out);
  }
}

std::string Shape(veld::card::View* view) {
  std::string out = std::to_string(view->getType()) + view->getId() + "(";
  if (view->getType() == veld::card::kViewGroup) {
    for (const auto& entry : static_cast<veld::card::ViewGroup*>(view)->getChildren()) out += Shape(entry.second.get());
  }
  return out + ")";
}

void LayOutAndProbe(veld::card::Card& card) {
  card.layout();
  std::vector<veld::card::View*> views;
  Collect(card.getRoot(), 0, views);
  for (veld::card::View* view : views) {
    veld::card::FrameRect rect;
    view->getFrame(rect);
    CheckLayout(!isnan(rect.left) && !isnan(rect.top) && !isnan(rect.right) && !isnan(rect.bottom));
    if (view->getType() == veld::card::kViewLabel || view->getType() == veld::card::kViewRichText) {
      const glyph::TextLayoutSpan& span = static_cast<veld::card::Label*>(view)->getSpan();
      CheckLayout(isfinite(span.w) && span.w >= 0.0f && isfinite(span.h) && span.h >= 0.0f);
    }
  }
  for (const auto& probe : kProbes) {
    for (float tolerance : {0.0f, 1.0f}) {
      card.hitTest(true, probe[0], probe[1], tolerance);
      card.hitTest(false, probe[0], probe[1], tolerance);
    }
  }
}

void ReadValues(const std::string& style) {
  veld::card::DeclarationTable table;
  veld::card::parseDeclarations(style, table);
  for (const auto& entry : table) {
    int32_t value = 0;
    int32_t unit = 0;
    if (veld::card::parseLength(entry.second, &value, &unit)) {
      CheckLayout(value >= -veld::card::kMaxStyleInteger && value <= veld::card::kMaxStyleInteger);
    }
    uint32_t argb = 0;
    veld::card::parseColor(entry.second, veld::card::kColorFormatRgba, &argb);
    veld::card::TransformTable transforms;
    veld::card::parseTransform(entry.second, transforms);
    int32_t x = 0;
    int32_t y = 0;
    veld::card::parsePoint(entry.second, &x, &y);
  }
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t cut = text.find(separator, start);
    pieces.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) return pieces;
    start = cut + 1;
  }
}

void MeasureAndTap(veld::card::MapCardWrapper& wrapper) {
  wrapper.measure();
  CheckLayout(isfinite(wrapper.getContentWidth(nullptr)) && wrapper.getContentWidth(nullptr) >= 0.0f);
  CheckLayout(isfinite(wrapper.getContentHeight(nullptr)) && wrapper.getContentHeight(nullptr) >= 0.0f);
  for (const auto& probe : kProbes) {
    for (int flags = 0; flags < 8; ++flags) {
      std::string out;
      const bool withAttributes = (flags & 1) != 0;
      const bool hit = wrapper.tap(out, withAttributes, (flags & 2) != 0, (flags & 4) != 0, probe[0], probe[1], 1.0f);
      CheckLayout(hit || out.empty());
      CheckLayout(!hit || !withAttributes || out[0] == '{');
    }
  }
}

class FuzzReadback : public veld::card::ReadbackRequester {
 public:
  void onReadback(int32_t requestId, const veld::card::ReadbackResult& result) override {
    CheckLayout(requestId == 1);
    ++calls;
    last = result;
  }
  int calls = 0;
  veld::card::ReadbackResult last;
};

void DrawOffscreen(veld::card::Card& card) {
  veld::card::CardRasterCanvas canvas;
  card.setCanvas(&canvas);
  FuzzReadback readback;
  CheckLayout(card.renderToBitmap(1, &readback));
  CheckLayout(readback.calls == 1);
  if (readback.last.status == veld::card::kReadbackDelivered) {
    CheckLayout(readback.last.width == static_cast<int32_t>(card.getWidth()));
    CheckLayout(readback.last.height == static_cast<int32_t>(card.getHeight()));
    CheckLayout(readback.last.pixels != nullptr &&
                readback.last.pixels->Size() == static_cast<uint64_t>(readback.last.width) * readback.last.height * 4);
  }
  card.setCanvas(nullptr);
  CheckLayout(canvas.liveTextures() == 0);
}

void RunWrapper(const std::vector<std::string>& sections, veld::card::ImageSource* images) {
  auto wrapper = vitrel::MakeSmart<veld::card::MapCardWrapper>();
  wrapper->setImageSource(images);
  wrapper->setScale(2.0f);
  if (!wrapper->inflate(sections[0], {"${name}", "${w}"}, nullptr, nullptr)) {
    CheckLayout(wrapper->getRootView() == nullptr);
    return;
  }
  MeasureAndTap(*wrapper);
  for (size_t i = 1; i < sections.size(); ++i) {
    const std::string& section = sections[i];
    for (const std::string& line : Split(section, '\n')) {
      const size_t equal = line.find('=');
      if (equal == std::string::npos) continue;
      const std::string key = line.substr(0, equal);
      const std::vector<std::string> values = Split(line.substr(equal + 1), '|');
      uint32_t changes = 0;
      wrapper->applyParam(key, values.data(), values.size(), veld::card::kParamAllKinds, &changes);
      wrapper->replaceStyle(key, values[0], nullptr, nullptr);
    }
    std::vector<veld::card::View*> views;
    Collect(wrapper->getRootView(), 0, views);
    std::vector<std::string> ids;
    for (veld::card::View* view : views) {
      if (!view->getId().empty()) ids.push_back(view->getId());
    }
    // Views are looked up by id for every update: a style update may
    // rebuild a group's container.
    for (const std::string& id : ids) {
      for (int32_t kind = veld::card::kDispatchStyle; kind <= veld::card::kDispatchProgress + 1; ++kind) {
        wrapper->dispatch(id, section, kind, nullptr, nullptr);
      }
    }
    std::string text;
    veld::card::formatCardText(section, section, section, text);
    veld::card::formatCardText(section, "/1000", "1234", text);
    MeasureAndTap(*wrapper);
    wrapper->hideUnresolvedViews();
    MeasureAndTap(*wrapper);
  }
  auto copy = vitrel::MakeSmart<veld::card::MapCardWrapper>();
  copy->copyFrom(*wrapper);
  CheckLayout(Shape(copy->getRootView()) == Shape(wrapper->getRootView()));
  MeasureAndTap(*copy);
}

}  // namespace

// Node rectangles of a built card are finite.
void CheckNodes(const veld::MapMarkerBase& node, int32_t depth) {
  CheckLayout(depth <= veld::card::kMaxViewDepth + 1);
  CheckLayout(isfinite(node.getX()) && isfinite(node.getY()) && isfinite(node.getWidth()) &&
              isfinite(node.getHeight()));
  for (const auto& child : node.children()) CheckNodes(*child, depth + 1);
}

// Every line of a section is an animation specification, evaluated at a
// few times.
void RunAnimations(const std::vector<std::string>& sections) {
  for (size_t i = 1; i < sections.size(); ++i) {
    for (const std::string& line : Split(sections[i], '\n')) {
      veld::CardAnimation animation;
      if (!veld::ParseCardAnimation("a", line, animation)) continue;
      for (double at : {0.0, 1.0, 150.0, 1e6, -5.0}) {
        veld::CardAnimFrame frame;
        veld::ApplyCardAnimation(animation, at, frame);
      }
    }
  }
}

// The card's nodes become the old tree of a transition to the marker
// layout's nodes; every node of both trees is resolved in both phases.
void RunTransition(veld::CMapCardComponent& card, const std::vector<std::string>& sections) {
  double now = 0.0;
  card.transitions().setPlayers([&now] { return std::make_unique<veld::CardClockSetPlayer>([&now] { return now; }); });
  for (int32_t state = veld::kCardAnimStateNodes; state <= veld::kCardAnimStateHighlight; ++state) {
    card.transitions().drop();
    card.setLayoutXML(sections[0], {}, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
    if (!card.transitions().setupNodeAnimation(card.layouts(), state, (state & 1) != 0, state > 5)) continue;
    veld::CardStateAnimator& animator = *card.transitions().animator();
    animator.setState(state);
    veld::CardMarkerLayout layout;
    layout.xmls = sections;
    layout.anchors.assign(sections.size(), {0.5f, 0.5f});
    card.setLayoutXMLs(layout, nullptr);
    animator.createSets(card.transitions().players());
    animator.buildTransition(card.layouts().root(), card.layouts().width(), card.layouts().height());
    for (double at : {0.0, 100.0, 1e4}) {
      now = at;
      for (int32_t phase : {veld::kCardAnimPhaseOld, veld::kCardAnimPhaseNew}) {
        animator.setPhase(phase);
        veld::MapMarkerBase* tree = phase == veld::kCardAnimPhaseOld ? animator.oldTree(false) : &card.layouts().root();
        for (const auto& node : tree->children()) {
          veld::CardAnimFrame frame;
          bool skip = false;
          animator.resolveState(node->getId(), frame, node->isBound(), node->isSubElement(), skip);
        }
      }
    }
  }
}

// The cards built by side: every anchor id maps to an item, and each one
// in turn is switched to (in place or built anew).
void RunSides(veld::CMapCardComponent& card, const std::vector<std::string>& sections) {
  static const char* const kSides[] = {"left", "right", "top", "bottom", "center", "top-right", ""};
  card.layouts().builds().beginCards();
  for (size_t i = 0; i < sections.size(); ++i) {
    CheckLayout(card.layouts().builds().addCardXml(card.layoutEnv(), sections[i], 0.5f, 0.5f,
                                                   kSides[i % (sizeof kSides / sizeof kSides[0])], 1.0f));
  }
  card.endCards(true, true);
  const veld::CardLayoutSet& set = card.layouts();
  for (const auto& entry : set.sides().anchorMap()) {
    CheckLayout(entry.second >= 0 && static_cast<size_t>(entry.second) < set.sides().items().size());
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    card.selectLayout(static_cast<int32_t>(i));
    card.layouts().settleNodes();
    CheckNodes(card.layouts().root(), 0);
    // The item shown is the one picked; taps on and around it.
    const veld::CardLabelItem* item = nullptr;
    int32_t flip = 0;
    int32_t id = 0;
    uint8_t hidden = veld::kCardLabelHiddenUnset;
    if (veld::CardPickLabelItem(card, item, flip, id, hidden)) {
      CheckLayout(item != nullptr && id == set.selected() && hidden <= 1);
      std::string name;
      for (float x : {-5.0f, 0.0f, 7.5f, 40.0f})
        veld::CardHitTestItem(card, false, &name, x, x * 0.5f, 0.0f, 0.0f, 2.0f);
    }
  }
}

// The built-in name-and-icon card of each section's first two lines: laid
// out (directly and through a deferred build of a copy, which gives the
// same rectangles), queried and sent events with the other lines as view
// ids and values.
void RunNameIconCards(const std::vector<std::string>& sections) {
  for (const std::string& section : sections) {
    const std::vector<std::string> lines = Split(section, '\n');
    const std::string name = lines.empty() ? std::string() : lines[0];
    const std::string icon = lines.size() < 2 ? std::string() : lines[1];
    auto card = vitrel::MakeSmart<veld::CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(2.0f);
    card->setGlyphRenderer(kCardFuzzGlyphEngineId, nullptr);
    card->setContent(name, icon);
    CheckLayout(card->hasLayout() == (!name.empty() || !icon.empty()));
    CheckLayout(isfinite(card->getWidth()) && card->getWidth() >= 0.0f);
    std::string shown;
    // The name view shows the name whole, whatever it holds.
    if (!name.empty()) CheckLayout(veld::CardQueryView(*card, veld::kCardNameView, shown) && shown == name);
    std::vector<veld::CardCollisionRect> rects;
    card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 1);
    auto deferred = vitrel::MakeSmart<veld::CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    deferred->pose().setDensity(2.0f);
    deferred->setGlyphRenderer(kCardFuzzGlyphEngineId, nullptr);
    {
      veld::CardMeasureDeferral later;
      deferred->setContent(name, icon);
    }
    auto request = vitrel::MakeSmart<veld::CardBuildRequest>(nullptr, deferred.Get(), nullptr, 0, 0u, true, nullptr);
    veld::CardBuildResult built;
    if (request->Complete(built, true)) {
      CheckLayout(built.rects.size() == rects.size());
      for (size_t i = 0; i < rects.size(); ++i) {
        CheckLayout(built.rects[i].left == rects[i].left && built.rects[i].bottom == rects[i].bottom);
      }
      veld::CardBuildRequest::AdoptInto(*deferred, built);
    }
    for (size_t i = 2; i < lines.size(); ++i) {
      veld::CardEvent event;
      event.kind = static_cast<veld::CardEventKind>(i % 3);
      event.view = lines[i];
      event.value = lines[i - 1];
      event.forced = (i & 1) != 0;
      veld::DeliverCardEvent(*card, event, &shown);
    }
    CheckLayout(isfinite(card->getWidth()) && card->getWidth() >= 0.0f);
  }
}

void RunComponent(const std::vector<std::string>& sections) {
  RunAnimations(sections);
  RunNameIconCards(sections);
  std::map<std::string, std::string> params;
  for (size_t i = 1; i < sections.size(); ++i) {
    for (const std::string& line : Split(sections[i], '\n')) {
      const size_t equal = line.find('=');
      if (equal != std::string::npos) params[line.substr(0, equal)] = line.substr(equal + 1);
    }
  }
  auto card = vitrel::MakeSmart<veld::CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(2.0f);
  card->setGlyphRenderer(kCardFuzzGlyphEngineId, nullptr);
  std::map<std::string, uint8_t> kinds;
  card->setLayoutXML(sections[0], params, nullptr, 1.5f, 0.5f, 1.0f, &kinds);
  for (const auto& entry : kinds) CheckLayout(params.count(entry.first) == 1);
  CheckLayout(isfinite(card->getWidth()) && card->getWidth() >= 0.0f);
  CheckLayout(isfinite(card->getHeight()) && card->getHeight() >= 0.0f);
  CheckNodes(card->layouts().root(), 0);
  for (const float p : {0.0f, 3.0f, 40.0f, -5.0f}) {
    std::string text;
    card->click(text, p, p, 0, 1.0f);
  }
  std::vector<std::string> clickNames;
  card->collectAnimationNames(veld::kCardClickAnimationNames, clickNames);
  veld::CardMarkerLayout layout;
  layout.xmls = sections;
  layout.anchors.assign(sections.size(), {0.5f, 0.5f});
  layout.density = 2.0f;
  card->setLayoutXMLs(layout, nullptr);
  CheckLayout(card->layouts().wrappers().size() == sections.size());
  CheckNodes(card->layouts().root(), 0);
  // A marker layout draws the card shown from its draw items: every card
  // in turn.
  CheckLayout(card->layouts().sides().items().size() == sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    CheckLayout(card->layouts().select(static_cast<int32_t>(i)));
    CheckNodes(card->layouts().root(), 0);
  }
  std::vector<veld::MapMarkerBase*> visited;
  veld::MarkCardOverlaps(card->layouts().root(), visited);
  RunSides(*card, sections);
  RunTransition(*card, sections);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kCardLayoutFuzzMaxBytes) return 0;
  const std::string text = fuzz::AsText(data, size);
  std::vector<std::string> sections;
  size_t start = 0;
  while (true) {
    const size_t cut = text.find("\n---\n", start);
    sections.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 5;
  }

  EnsureGlyphEngine();
  FuzzImageSource images;
  veld::card::Card card;
  card.setGlyphEngineId(kCardFuzzGlyphEngineId);
  card.setImageSource(&images);
  card.setDensity(2.0f);
  if (!card.setLayout(sections[0], {"${name}", "${w}"})) {
    CheckLayout(card.getRoot() == nullptr);
    for (size_t i = 1; i < sections.size(); ++i) ReadValues(sections[i]);
    RunComponent(sections);
    return 0;
  }
  LayOutAndProbe(card);
  veld::card::Card copy;
  copy.copyFrom(card);
  CheckLayout(Shape(copy.getRoot()) == Shape(card.getRoot()));
  LayOutAndProbe(copy);

  const veld::card::LayoutInflator inflator(&card, {"${name}", "${w}"}, nullptr, nullptr);
  std::vector<veld::card::View*> views;
  Collect(card.getRoot(), 0, views);
  for (size_t i = 1; i < sections.size(); ++i) {
    ReadValues(sections[i]);
    for (veld::card::View* view : views) {
      inflator.applyStyle(sections[i].c_str(), view, veld::card::ImageChangeCallback());
      if (view->getType() == veld::card::kViewGroup) static_cast<veld::card::ViewGroup*>(view)->applyNinePatch(true);
      inflator.applyStyle3d(sections[i].c_str(), view);
      if (view->getType() == veld::card::kViewRichText) {
        inflator.parseRichTextMarkup(sections[i], static_cast<veld::card::RichText*>(view));
      }
    }
    LayOutAndProbe(card);
  }
  DrawOffscreen(card);
  RunWrapper(sections, &images);
  RunComponent(sections);
  return 0;
}
