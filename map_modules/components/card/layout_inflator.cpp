/*
 * Builds a tree of card views under a given root group from an XML layout text. A div becomes a
 * group whose children are built recursively; the other known element names become leaf views that
 * take their content from attributes or their own text. For each created view the common
 * attributes come first: the style is split into declarations, which applyDeclaration hands to the
 * view, its layout node or its record tables. Content follows, because image sources and rich-text
 * spans read the styled view. Binding keys and the font-size resolver are the state the methods
 * share, and they do not change while inflating.
 */
#include "map_modules/components/card/layout_inflator.h"

#include <stdlib.h>
#include <string.h>
#include <tinyxml2.h>

#include <map>
#include <string>
#include <vector>

#include "map_modules/components/card/card_context.h"
#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/style_keywords.h"
#include "map_modules/components/card/style_values.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"

namespace veld {
namespace card {

namespace {

constexpr char kLogModule[] = "ZRC";
constexpr char kLogTag[] = "MapCard";
constexpr uint32_t kLogGroup = 2;
// Width, style and colour, in this order; a border value with another number of parts is dropped
// whole.
constexpr size_t kBorderParts = 3;
// "bottom", the longest position edge name.
constexpr int32_t kLongestEdgeName = 6;
// Stroke width, then stroke colour.
constexpr size_t kStrokeParts = 2;
constexpr size_t kInsetGroup = 4;
// Codes stored for image-compression; a value that is neither "true" nor "false" stores 0.
constexpr int32_t kCompressionOn = 1;
constexpr int32_t kCompressionOff = 2;
constexpr int32_t kBlendNormal = 0;
constexpr int32_t kBlendMix = 1;
// Codes of the corner radius names (style_keywords.cpp).
constexpr int32_t kRadiusNameAll = 0;
constexpr int32_t kRadiusNameTopLeft = 1;
constexpr int32_t kRadiusNameTopRight = 2;
constexpr int32_t kRadiusNameBottomLeft = 3;
constexpr int32_t kRadiusNameBottomRight = 4;

using tinyxml2::XMLElement;

// Host keys of the image services and their query templates.
constexpr char kTemplateMerge[] = "?operate=merge&w=%width%&h=%height%&position=5";
constexpr char kTemplateResize[] = "?x-kqs-process=image/resize,w_%width%,h_%height%";
constexpr char kTemplateCrop[] = "?x-kqs-process=image/crop,g_center,w_%width%,h_%height%";
// Starts with neither "?" nor "&", so it is appended as it stands: a size of 200 by 100 adds
// "_200x100.jpg".
constexpr char kTemplateSuffix[] = "_%width%x%height%.jpg";

// Built once, on the first call. The map is sorted by host key, and ServiceTemplate tries the keys
// in that order, whatever their position in the URL.
const std::map<std::string, std::string>& ImageServiceTable() {
  static const std::map<std::string, std::string> table = {
      {"merge.img.veld.example", kTemplateMerge},  {"merge2.img.veld.example", kTemplateMerge},
      {"kqs.img.veld.example", kTemplateResize},   {"kqs1.img.veld.example", kTemplateResize},
      {"kqs2.img.veld.example", kTemplateResize},  {"kqs3.img.veld.example", kTemplateResize},
      {"oss.img.veld.example", kTemplateResize},   {"store.img.veld.example", kTemplateResize},
      {"crop.img.veld.example", kTemplateCrop},    {"pic.img.veld.example", kTemplateSuffix},
      {"pic1.img.veld.example", kTemplateSuffix},  {"pic2.img.veld.example", kTemplateSuffix},
      {"thumb.img.veld.example", kTemplateSuffix},
  };
  return table;
}

// The template of the first host key of the table in the URL, when it
// starts the URL or follows a "/".
const std::string* ServiceTemplate(const std::string& url) {
  for (const auto& entry : ImageServiceTable()) {
    const size_t at = url.find(entry.first);
    if (at == std::string::npos) continue;
    // A key preceded by another character is part of a longer host name. The search ends there
    // with null instead of trying the remaining keys.
    if (at != 0 && url[at - 1] != '/') return nullptr;
    return &entry.second;
  }
  return nullptr;
}

// Replaces one occurrence and leaves the text alone when there is none, so a template without a
// placeholder passes through unchanged.
void ReplaceFirst(std::string& text, const char* what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, strlen(what), with);
}

// RichText derives from Label, so a view that passes this test may be cast to Label.
// applyDeclaration relies on that.
bool IsTextView(const View* view) { return view->getType() == kViewLabel || view->getType() == kViewRichText; }

// The first character decides: "Y", "yes" and "Yellow" all count as yes, an empty value as no.
bool YesFlag(const TextSlice& value) { return value.length() > 0 && (value[0] == 'Y' || value[0] == 'y'); }

// Treats an empty attribute as a missing one, so callers test for null alone. The pointer belongs
// to the XML document and must be copied before the document goes away.
const char* Attribute(const XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The text node that is the element's first child; empty when none.
std::string OwnText(const XMLElement* element) {
  // Looks at the first child node and no further: text that follows a nested element is not
  // returned.
  const tinyxml2::XMLNode* first = element->FirstChild();
  if (first == nullptr || first->ToText() == nullptr || first->Value() == nullptr) return std::string();
  return first->Value();
}

bool EdgeSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text the rich-text markup pass may take as one span as it stands.
bool PlainRunText(const std::string& text) {
  // The empty test has to come first, because front() and back() need at least one character.
  if (text.empty() || EdgeSpace(text.front()) || EdgeSpace(text.back())) return false;
  return text.find_first_of("<&\r") == std::string::npos;
}

void KeepDeclarations(const char* text, View* view) {
  // Null is accepted so that callers can pass an attribute lookup straight in.
  if (text == nullptr) return;
  DeclarationTable table;
  parseDeclarations(text, table);
  for (const auto& entry : table) {
    // A declaration without a name or without a value is dropped. The others share the attribute
    // table in which applyDeclaration keeps style names it has no branch for.
    if (!entry.first.empty() && !entry.second.empty())
      view->records().setAttribute(entry.first.toString(), entry.second.toString());
  }
}

bool Keyword(KeywordTable table, const TextSlice& value, int32_t* out) {
  return StyleKeywords::instance().lookup(table, value, out);
}

// A colour value: the colour names first, then the parser.
bool Colour(const TextSlice& value, const View* view, uint32_t* argb) {
  int32_t named = 0;
  if (Keyword(KeywordTable::kColorName, value, &named)) {
    *argb = static_cast<uint32_t>(named);
    // The lookup yields a signed code. An opaque colour such as 0xFF000000 is negative as int32_t,
    // and the cast to uint32_t gives the same bits back.
    return true;
  }
  // How the digits are read depends on the view's colour format, which therefore has to be set
  // before any style is applied.
  return parseColor(value, view->colors().getColorFormat(), argb);
}

// Insets of "backgroundstretch" and "backgroundpadding": one integer per
// part; false unless the count is a multiple of four.
bool Insets(const TextSlice& value, InsetList* out) {
  std::vector<TextSlice> parts;
  value.split(' ', parts);
  // Four or eight parts pass, three or five do not. The output is untouched on failure.
  if (parts.size() % kInsetGroup != 0) return false;
  InsetList list;
  list.unit = kUnitUndefined;
  for (const TextSlice& part : parts) {
    int32_t number = 0;
    int32_t unit = 0;
    if (parseLength(part, &number, &unit)) {
      list.values.push_back(number);
      // One unit serves the whole list: the unit of the last part that parsed. It stays
      // kUnitUndefined when no part did.
      list.unit = unit;
    } else {
      // A part that does not parse still takes its place as 0, so the values after it keep their
      // edge and the count stays a multiple of four.
      list.values.push_back(0);
    }
  }
  *out = list;
  return true;
}

}  // namespace

// The binding keys enter through this constructor; the other two leave the list empty. The
// resolver may be null, which turns named font sizes off.
LayoutInflator::LayoutInflator(Context* card, const std::vector<std::string>& bindingKeys,
                               const StyleResolver* resolver, void* contextObject)
    : m_bindingKeys(bindingKeys), m_resolver(resolver) {
  // The card and its context object are not read while inflating yet.
  (void)card;
  (void)contextObject;
}

// Without binding keys applyStyle records no new bindings and no value templates, but it still
// recognises the bindings a view already has.
LayoutInflator::LayoutInflator(Context* card, const StyleResolver* resolver, void* contextObject)
    : m_resolver(resolver) {
  (void)card;
  (void)contextObject;
}

// With no resolver a font-size is read as a length right away.
LayoutInflator::LayoutInflator(Context* card) : m_resolver(nullptr) { (void)card; }

// Returns false, with the root unchanged, for an empty layout, a null root, a parse error or an
// outermost element other than div. True means the outer div was processed; unknown or too deeply
// nested elements are skipped without changing the result.
bool LayoutInflator::inflate(const std::string& layout, ViewGroup* root) const {
  if (layout.empty() || root == nullptr) return false;
  // The first argument turns entity decoding off, so a sequence that starts with "&" reaches the
  // views as written. White space inside texts is kept.
  tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
  if (document.Parse(layout.data(), layout.size()) != tinyxml2::XML_SUCCESS) {
    if (vitrel::EngineLogger* logger = vitrel::GetLogger()) {
      logger->Log(vitrel::kLogLevelInfo, 0, kLogGroup, kLogModule, kLogTag, __PRETTY_FUNCTION__, __LINE__,
                  "[this=%p]xml parse error:%s", static_cast<const void*>(this), document.ErrorStr());
    }
    return false;
  }
  // Steps over nodes before the first element, such as an XML declaration or a comment. Further
  // elements at the top level are not read.
  const XMLElement* element = document.FirstChildElement();
  if (element == nullptr || !namesEqual(element->Name(), "div")) return false;
  // The render declarations belong to the caller's root group, not to the group that the outer div
  // creates below it.
  KeepDeclarations(element->Attribute("render"), root);
  inflateGroup(element, root, 1);
  return true;
}

void LayoutInflator::inflateGroup(const XMLElement* element, ViewGroup* parent, int32_t depth) const {
  // Bounds the recursion as well as the tree: an element at depth kMaxViewDepth is still built,
  // while one below it is left out together with its children.
  if (depth > kMaxViewDepth) return;
  View* view = createView(parent, kViewGroup, false);
  if (view == nullptr) return;
  applyCommon(element, view);
  // The cast holds because kViewGroup was the type asked for. The view is not deleted here, since
  // createView has already added it to its parent.
  ViewGroup* group = static_cast<ViewGroup*>(view);
  // Children of a group with a content container sit one level deeper.
  const int32_t childDepth = group->getContentContainer() != nullptr ? depth + 2 : depth + 1;
  // Children are built in document order. With the outer div at depth 1 they are at depth 2, or at
  // depth 3 when the group has a content container.
  for (const XMLElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    if (namesEqual(child->Name(), "div")) {
      inflateGroup(child, group, childDepth);
    } else {
      inflateElement(child, group, childDepth);
    }
  }
}

// Builds one leaf view. Apart from the rich-text markup, which is parsed from text, child elements
// of a leaf are not inflated.
void LayoutInflator::inflateElement(const XMLElement* element, ViewGroup* parent, int32_t depth) const {
  if (depth > kMaxViewDepth) return;
  const TextSlice name(element->Name());
  int32_t type = 0;
  if (namesEqual(name, "label")) {
    type = kViewLabel;
  } else if (namesEqual(name, "image") || namesEqual(name, "img")) {
    type = kViewImage;
  } else if (namesEqual(name, "svg")) {
    type = kViewSvg;
  } else if (namesEqual(name, "richtext")) {
    type = kViewRichText;
  } else if (namesEqual(name, "process")) {
    type = kViewProcess;
  } else if (namesEqual(name, "line")) {
    type = kViewLine;
  } else if (namesEqual(name, "external")) {
    type = kViewExternal;
  } else {
    return;  // unknown: skipped with its children
  }
  View* view = createView(parent, type, false);
  if (view == nullptr) return;
  // Must run before the switch: the image source may need the styled width and height, and each
  // rich-text span starts from the text style set on its parent.
  applyCommon(element, view);
  switch (type) {
    case kViewLabel: {
      Label* label = static_cast<Label*>(view);
      if (const char* text = Attribute(element, "text")) label->setText(text);
      const std::string own = OwnText(element);
      // The element's own text wins over its text attribute: with attribute "A" and own text "B"
      // the label shows "B". An empty own text leaves "A" in place.
      if (!own.empty()) label->setText(own);
      if (const char* marquee = Attribute(element, "marquee")) label->setMarquee(readStyleInteger(marquee));
      break;
    }
    case kViewImage:
      inflateImageSource(element, view);
      if (const char* backup = Attribute(element, "backupsrc")) static_cast<Image*>(view)->setBackupSource(backup);
      break;
    case kViewSvg:
      if (const char* src = Attribute(element, "src")) static_cast<Svg*>(view)->setSource(src);
      break;
    case kViewRichText: {
      RichText* rich = static_cast<RichText*>(view);
      const char* attribute = Attribute(element, "text");
      // The precedence is the reverse of a label's: the own text is used when the attribute is
      // missing or empty.
      const std::string text = attribute != nullptr ? std::string(attribute) : OwnText(element);
      if (!text.empty()) {
        // The rich text keeps the raw text, markup included, while the spans made from it carry
        // the pieces to lay out.
        rich->setText(text);
        parseRichTextMarkup(text, rich);
      }
      break;
    }
    case kViewProcess:
      if (const char* value = Attribute(element, "value")) static_cast<Process*>(view)->setValueText(value);
      break;
    case kViewLine: {
      Line* line = static_cast<Line*>(view);
      if (const char* path = Attribute(element, "path")) {
        std::vector<TextSlice> pieces;
        TextSlice(path).split(' ', pieces);
        std::vector<Line::Point> points;
        for (const TextSlice& piece : pieces) {
          int32_t x = 0;
          int32_t y = 0;
          if (parsePoint(piece, &x, &y)) points.emplace_back(x, y);
        }
        // Pieces that do not parse are left out and the rest keep their order. When none parses,
        // the line's path is not touched.
        if (!points.empty()) line->setPath(points);
      }
      if (const char* start = Attribute(element, "path-start-pos"))
        line->setStartFlag(start[0] == 'Y' || start[0] == 'y');
      // The offset has a meaning only with the start flag on, so it is not even read otherwise.
      if (line->getStartFlag()) {
        int32_t x = 0;
        int32_t y = 0;
        const char* offset = Attribute(element, "offset-start-pos");
        if (offset != nullptr && parsePoint(offset, &x, &y)) line->setStartOffset({x, y});
      }
      break;
    }
    case kViewExternal:
      if (const char* data = Attribute(element, "data")) static_cast<External*>(view)->setSource(data);
      break;
    default:
      break;
  }
}

// Used for elements of the layout and also for the font elements of rich-text markup. The
// collected pointers refer to the XML document, which outlives this call.
void LayoutInflator::applyCommon(const XMLElement* element, View* view) const {
  // The attributes every element may have, found in one walk (an element
  // holds each name once); they apply in this order.
  const char* id = nullptr;
  const char* format = nullptr;
  const char* style = nullptr;
  const char* style3d = nullptr;
  const char* collision = nullptr;
  const char* animation = nullptr;
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    const char* name = a->Name();
    if (strcmp(name, "id") == 0) {
      id = a->Value();
    } else if (strcmp(name, "color-format") == 0) {
      format = a->Value();
    } else if (strcmp(name, "style") == 0) {
      style = a->Value();
    } else if (strcmp(name, "style3d") == 0) {
      style3d = a->Value();
    } else if (strcmp(name, "collision") == 0) {
      collision = a->Value();
    } else if (strcmp(name, "animation") == 0) {
      animation = a->Value();
    }
  }
  if (id != nullptr && id[0] != '\0') view->setId(id);
  // Has to precede the style, because parsing a colour asks the view for this format. The low byte
  // is kept: 257 is stored as 1.
  if (format != nullptr) view->colors().setColorFormat(static_cast<uint8_t>(readStyleInteger(format) & 0xFF));
  // The empty callback means that a background image set while inflating is reported to nobody.
  if (style != nullptr) applyStyle(style, view, ImageChangeCallback());
  if (style3d != nullptr) applyStyle3d(style3d, view);
  KeepDeclarations(collision, view);
  if (animation != nullptr) {
    // Stores the list first, because the show and click names read back below come from it.
    view->records().setAnimations(animation);
    std::vector<std::string> names = view->records().getShowAnimations();
    names.insert(names.end(), view->records().getClickAnimations().begin(), view->records().getClickAnimations().end());
    for (const std::string& name : names) {
      // The animation attribute holds names, and each name is in turn an attribute of the same
      // element that holds the definition. A name without such an attribute gets no definition.
      if (const char* definition = element->Attribute(name.c_str()))
        view->records().setAnimationDefinition(name, definition);
    }
  }
}

// Reads the style width and height, so applyCommon must have run on the view.
void LayoutInflator::inflateImageSource(const XMLElement* element, View* view) const {
  Image* image = static_cast<Image*>(view);
  const char* src = Attribute(element, "src");
  if (src == nullptr) return;
  const char* resize = element->Attribute("serviceresize");
  if (resize == nullptr || !namesEqual(resize, "true")) {
    image->setSource(src);
    return;
  }
  // Writes a dimension as a whole number, cutting the fraction: 120.7 becomes "120". NaN, the one
  // value not equal to itself, and values outside the style range become "0"; the test precedes
  // the cast because converting such a float to an integer is undefined.
  auto integerText = [](const LayoutValue& value) {
    const float v = value.value;
    const long long whole =
        v == v && v < static_cast<float>(kMaxStyleInteger) && v > -static_cast<float>(kMaxStyleInteger)
            ? static_cast<long long>(v)
            : 0;
    return std::to_string(whole);
  };
  // A copy, because the resize call edits the URL in place.
  std::string url = src;
  if (applyImageServiceResize(integerText(view->getStyleWidth()), integerText(view->getStyleHeight()), url)) {
    image->setSource(url);
  } else {
    // The host is not in the service table: the source stays as written and the view is flagged as
    // having asked for a service resize.
    image->setSource(src);
    image->look().setServiceResize(true);
  }
}

// Returns false and leaves the URL alone when its host has no template. True also covers a URL
// that already held the query and was not extended.
bool applyImageServiceResize(const std::string& width, const std::string& height, std::string& url) {
  const std::string* found = ServiceTemplate(url);
  if (found == nullptr) return false;
  std::string query = *found;
  ReplaceFirst(query, "%width%", width);
  ReplaceFirst(query, "%height%", height);
  // A URL that has a query gets the template as a further parameter. For 200 by 100 the resize
  // template turns "a.png?v=1" into "a.png?v=1&x-kqs-process=image/resize,w_200,h_100".
  if (url.find('?') != std::string::npos && !query.empty() && query[0] == '?') query[0] = '&';
  // A URL that already asks for this size (after "?" or "&") keeps its
  // query as it is.
  const std::string asked = query.empty() || (query[0] != '?' && query[0] != '&') ? query : query.substr(1);
  // Makes a repeated call with the same size harmless: the query is found the second time and not
  // added again.
  if (url.find(asked) == std::string::npos) url += query;
  return true;
}

// Returns false for a null argument or a style without declarations. Binding keys found in the
// text are recorded before that last test.
bool LayoutInflator::applyStyle(const char* style, View* view, const ImageChangeCallback& callback) const {
  if (style == nullptr || view == nullptr) return false;
  const TextSlice text(style);
  // The search for "${" spares styles without placeholders the walk over all keys.
  if (!m_bindingKeys.empty() && text.contains("${")) {
    for (const std::string& key : m_bindingKeys) {
      if (!text.contains(key)) continue;
      view->records().setBindingKey(key);
      // Registers the key with no attribute name yet; the loop over the declarations below fills
      // the name in.
      view->records().setBinding(key, std::string());
    }
  }
  DeclarationTable table;
  parseDeclarations(text, table);
  // Declarations whose value is a bound key name the attribute it feeds.
  if (!view->records().getBindings().empty()) {
    for (const auto& entry : table) {
      const std::string value = entry.second.toString();
      // The value is exactly a key: with key K, a declaration of width with value K records
      // "width" as the attribute that K feeds.
      if (view->records().getBindings().count(value) != 0) {
        view->records().setBinding(value, entry.first.toString());
        continue;
      }
      // A key inside a longer value: the value as written is kept to be
      // filled in (only by an inflater given the keys, so a filled-in
      // value never replaces it).
      if (m_bindingKeys.empty() || value.find("${") == std::string::npos) continue;
      for (const auto& bound : view->records().getBindings()) {
        if (value.find(bound.first) == std::string::npos) continue;
        view->records().setValueTemplate(entry.first.toString(), value);
        // One template per declaration is enough, however many keys its value contains.
        break;
      }
    }
  }
  if (table.empty()) return false;
  auto image = table.find(TextSlice("background-image"));
  if (image != table.end() && !image->second.empty()) {
    // Copied before setBackgroundImage replaces it, so that the callback can report both the old
    // and the new URL.
    const std::string previous = view->look().getBackgroundImageUrl();
    const std::string url = image->second.toString();
    view->setBackgroundImage(url, 0);
    if (callback) callback(view, kImageChangeBackground, previous, url);
  }
  // Bound declarations are still in the table and are applied too, with the placeholder as their
  // value. The background image is already set by now; applyDeclaration has no branch of its own
  // for it.
  for (const auto& entry : table) applyDeclaration(entry.first, entry.second, view);
  return true;
}

// Keeps each pair as text in the view's records without interpreting it. Unlike applyStyle, it
// returns true for a style with no declarations.
bool LayoutInflator::applyStyle3d(const char* style, View* view) const {
  if (style == nullptr || view == nullptr) return false;
  DeclarationTable table;
  parsePlainDeclarations(style, DeclarationNames(), table);
  for (const auto& entry : table) view->records().setStyle3d(entry.first.toString(), entry.second.toString());
  return true;
}

// Finds the one branch for the name and sets the property on the view. In most branches a value
// that does not parse leaves the property as it was. The order of the tests matters: exact names
// stand before the table lookups that would otherwise see them.
void LayoutInflator::applyDeclaration(const TextSlice& name, const TextSlice& value, View* view) const {
  int32_t code = 0;
  int32_t length = 0;
  int32_t unit = 0;
  uint32_t argb = 0;
  const bool text = IsTextView(view);
  // Null for views without text. The text branches test it and then do nothing, so a text
  // declaration on an image is dropped rather than kept as an attribute.
  Label* label = text ? static_cast<Label*>(view) : nullptr;
  // Names compared by length first (the literal's length is known).
  auto is = [&name](const auto& candidate) {
    // The generic parameter keeps the literal an array, so sizeof counts its terminator too:
    // "width" gives 6 - 1 = 5. A const char* parameter would give the size of a pointer instead.
    constexpr size_t kLength = sizeof(candidate) - 1;
    return name.length() == static_cast<int32_t>(kLength) &&
           namesEqual(name, TextSlice(candidate, static_cast<int32_t>(kLength)));
  };
  // Fills the shared length and unit; they may be used only after it returned true.
  auto lengthValue = [&]() { return parseLength(value, &length, &unit); };
  // The value as a string, for the setters that keep it.
  auto valueText = [&value]() { return value.toString(); };
  // The family tables are case-sensitive: their names start with these.
  const char first = name.empty() ? '\0' : name[0];

  if (is("flex-direction")) {
    if (Keyword(KeywordTable::kFlexDirection, value, &code)) view->setFlexDirection(code);
  } else if (is("justify-content")) {
    if (Keyword(KeywordTable::kJustify, value, &code)) view->getLayoutNode()->setJustifyContent(code);
  } else if (is("align-items")) {
    if (Keyword(KeywordTable::kAlign, value, &code)) view->setAlignItems(code);
  } else if (is("width")) {
    if (lengthValue()) view->setWidth(static_cast<float>(length), unit, true);
  } else if (is("height")) {
    if (lengthValue()) view->setHeight(static_cast<float>(length), unit, true);
  } else if (is("aspect-ratio")) {
    view->getLayoutNode()->setAspectRatio(static_cast<float>(readStyleNumber(value)));
  } else if (is("min-width")) {
    if (lengthValue()) view->getLayoutNode()->setMinWidth(static_cast<float>(length), unit, true);
  } else if (is("min-height")) {
    if (lengthValue()) view->getLayoutNode()->setMinHeight(static_cast<float>(length), unit, true);
  } else if (is("max-width")) {
    if (lengthValue()) view->getLayoutNode()->setMaxWidth(static_cast<float>(length), unit, true);
  } else if (is("max-height")) {
    if (lengthValue()) view->getLayoutNode()->setMaxHeight(static_cast<float>(length), unit, true);
  } else if (is("background-color")) {
    // The text is kept even when the colour parses, so a value that no colour can be read from is
    // still there to be resolved later.
    view->colors().setBackgroundColorText(valueText());
    if (Colour(value, view, &argb)) view->colors().setBackgroundColor(argb);
  } else if (is("display")) {
    if (Keyword(KeywordTable::kDisplay, value, &code)) view->setDisplay(code);
  } else if ((first == 'p' && Keyword(KeywordTable::kPaddingName, name, &code)) ||
             (first == 'm' && Keyword(KeywordTable::kMarginName, name, &code))) {
    // Both families share the code below; the first letter tells which table matched the name.
    const bool padding = first == 'p';
    auto set = [&](int32_t edge, int32_t v, int32_t u) {
      if (padding) {
        view->setPadding(edge, static_cast<float>(v), u, true);
      } else {
        view->setMargin(edge, static_cast<float>(v), u, true);
      }
    };
    // A name for a single edge takes one length. The shorthand for all edges goes on to the list
    // forms, where three parts, or more than four, set nothing.
    if (code != kEdgeAll) {
      if (lengthValue()) set(code, length, unit);
      return;
    }
    std::vector<TextSlice> parts;
    value.split(' ', parts);
    if (parts.size() == 1) {
      if (parseLength(parts[0], &length, &unit)) set(kEdgeAll, length, unit);
    } else if (parts.size() == 2) {
      // The first part is vertical, the second horizontal: "4 8" gives 4 at top and bottom and 8
      // at left and right.
      if (parseLength(parts[0], &length, &unit)) {
        set(kEdgeTop, length, unit);
        set(kEdgeBottom, length, unit);
      }
      if (parseLength(parts[1], &length, &unit)) {
        set(kEdgeLeft, length, unit);
        set(kEdgeRight, length, unit);
      }
    } else if (parts.size() == 4) {
      // Clockwise from the top: "1 2 3 4" gives top 1, end 2, bottom 3 and start 4. This form
      // addresses the start and end edges, where the two-part form uses left and right.
      const int32_t edges[] = {kEdgeTop, kEdgeEnd, kEdgeBottom, kEdgeStart};
      size_t next = 0;
      for (const TextSlice& part : parts) {
        if (parseLength(part, &length, &unit)) set(edges[next++], length, unit);
      }
    }
  } else if (is("flex-grow")) {
    view->getLayoutNode()->setFlexGrow(static_cast<float>(readStyleNumber(value)));
  } else if (is("font-size")) {
    // A name the resolver knows comes before the length parser, and its value is used directly.
    if (m_resolver != nullptr && m_resolver->knows(valueText())) {
      view->setFontSize(true, m_resolver->value(valueText(), 0));
    } else if (lengthValue()) {
      view->setFontSize(true, static_cast<float>(length));
    }
  } else if (is("border")) {
    std::vector<TextSlice> parts;
    value.split(' ', parts);
    if (parts.size() != kBorderParts) return;
    // The three parts apply independently, so a width that does not parse still lets the style and
    // the colour through.
    if (parseLength(parts[0], &length, &unit)) view->setBorderWidth(kEdgeAll, static_cast<float>(length), true);
    if (Keyword(KeywordTable::kBorderStyle, parts[1], &code)) view->look().setBorderStyle(code);
    view->colors().setBorderColorText(parts[2].toString());
    if (Colour(parts[2], view, &argb)) view->colors().setBorderColor(argb);
  } else if (is("border-width")) {
    if (lengthValue()) view->setBorderWidth(kEdgeAll, static_cast<float>(length), true);
  } else if (is("border-style")) {
    if (Keyword(KeywordTable::kBorderStyle, value, &code)) view->look().setBorderStyle(code);
  } else if (is("border-color")) {
    view->colors().setBorderColorText(valueText());
    if (Colour(value, view, &argb)) view->colors().setBorderColor(argb);
  } else if (is("visibility")) {
    // Any value other than "hidden" makes the view visible.
    view->look().setVisibility(!namesEqual(value, "hidden"));
  } else if (is("font-family")) {
    view->setFontFamily(valueText());
  } else if (is("color")) {
    if (label == nullptr) return;
    if (Colour(value, view, &argb)) {
      // Unlike the background colour, a parsed text colour clears the kept text. A non-empty text
      // therefore marks a colour that is still unresolved.
      label->setTextColorText(std::string());
      label->setTextColor(argb);
    } else {
      label->setTextColorText(valueText());
    }
  } else if (is("font-weight")) {
    if (label != nullptr && Keyword(KeywordTable::kFontWeight, value, &code)) label->setFontWeight(code);
  } else if (is("opacity")) {
    view->look().setOpacity(static_cast<float>(readStyleNumber(value)));
  } else if (first == 'b' && Keyword(KeywordTable::kCornerRadiusName, name, &code)) {
    // Corner radii accept points only; a percentage is ignored. Other names with "b" that are not
    // in the radius table fall through to the branches below.
    if (!lengthValue() || unit != kUnitPoint) return;
    const float radius = view->scaleLength(true, static_cast<float>(length));
    if (code == kRadiusNameAll) view->look().setBorderRadius(radius);
    if (code == kRadiusNameTopLeft) view->look().setCornerRadius(kCornerTopLeft, radius);
    if (code == kRadiusNameTopRight) view->look().setCornerRadius(kCornerTopRight, radius);
    if (code == kRadiusNameBottomLeft) view->look().setCornerRadius(kCornerBottomLeft, radius);
    if (code == kRadiusNameBottomRight) view->look().setCornerRadius(kCornerBottomRight, radius);
  } else if (is("text-stroke")) {
    std::vector<TextSlice> parts;
    value.split(' ', parts);
    if (label == nullptr || parts.size() != kStrokeParts) return;
    // Width and colour are taken separately. The width needs the point unit and is scaled before
    // it is stored.
    if (parseLength(parts[0], &length, &unit) && unit == kUnitPoint) {
      label->setStrokeWidth(view->scaleLength(true, static_cast<float>(length)));
    }
    if (Colour(parts[1], view, &argb)) {
      label->setStrokeColor(argb);
    } else {
      label->setStrokeColorText(parts[1].toString());
    }
  } else if (is("text-align")) {
    if (label != nullptr && Keyword(KeywordTable::kTextAlign, value, &code)) label->setTextAlign(code);
  } else if (is("text-layout-head-left")) {
    if (label != nullptr) label->setHeadLeft(YesFlag(value));
  } else if (is("text-layout-orvo")) {
    if (label != nullptr) label->setOrvoLayout(YesFlag(value));
  } else if (is("text-layout-orvo-max")) {
    if (label != nullptr && !value.empty()) label->setOrvoMax(readStyleInteger(value));
  } else if (is("letter-spacing")) {
    if (label != nullptr && lengthValue()) label->setLetterSpacing(static_cast<float>(length));
  } else if (is("line-height")) {
    // The unit goes along because a percentage is relative to the font size, while points are an
    // absolute height.
    if (label != nullptr && lengthValue()) label->setLineHeight(static_cast<float>(length), unit);
  } else if (is("line-clamp")) {
    if (label != nullptr && lengthValue()) label->setMaxLines(length);
  } else if (is("line-spacing")) {
    if (label != nullptr && lengthValue()) label->setLineSpacing(static_cast<float>(length));
  } else if (is("text-overflow")) {
    if (label != nullptr && Keyword(KeywordTable::kTextOverflow, value, &code)) label->setTextOverflow(code);
  } else if (is("position")) {
    if (Keyword(KeywordTable::kPositionType, value, &code)) view->setPositionType(code);
  } else if (name.length() <= kLongestEdgeName && Keyword(KeywordTable::kPositionEdge, name, &code)) {
    // The length test before the lookup spares longer names a search. A short name that is not an
    // edge, such as "blur", fails the lookup and reaches its own branch further down.
    if (lengthValue()) view->setPosition(code, static_cast<float>(length), unit, true);
  } else if (is("align-self")) {
    if (Keyword(KeywordTable::kAlign, value, &code)) view->getLayoutNode()->setAlignSelf(code);
  } else if (is("linear-gradient-direction")) {
    if (Keyword(KeywordTable::kGradientDirection, value, &code)) view->colors().setGradientDirection(code);
  } else if (is("linear-gradient-from-color")) {
    view->colors().setGradientStartColorText(valueText());
    if (Colour(value, view, &argb)) view->colors().setGradientStartColor(argb);
  } else if (is("linear-gradient-to-color")) {
    view->colors().setGradientEndColorText(valueText());
    if (Colour(value, view, &argb)) view->colors().setGradientEndColor(argb);
  } else if (is("background-backupimage") && !value.empty()) {
    // An empty value does not enter this branch, and the last branch refuses it as well, so it has
    // no effect.
    view->look().setBackupImageUrl(valueText());
  } else if (is("backgroundstretch") && [&] {
               // The parse is part of the branch condition. When it fails, the chain goes on and
               // the last branch keeps the declaration as a plain attribute; padding and both
               // transforms work the same way.
               InsetList list;
               if (!Insets(value, &list)) return false;
               view->look().setBackgroundStretch(list);
               return true;
             }()) {
  } else if (is("backgroundpadding") && [&] {
               InsetList list;
               if (!Insets(value, &list)) return false;
               view->look().setBackgroundPadding(list);
               return true;
             }()) {
  } else if (is("backgroundtransform") && [&] {
               TransformTable table;
               if (!parseTransform(value, table)) return false;
               view->look().setBackgroundTransform(table);
               return true;
             }()) {
  } else if (is("text-decoration")) {
    if (label != nullptr && Keyword(KeywordTable::kTextDecoration, value, &code)) label->setTextDecoration(code);
  } else if (is("fillcolor") || is("fill-color")) {
    view->colors().setFillColorText(valueText());
    if (Colour(value, view, &argb)) view->colors().setFillColor(argb);
  } else if (is("blend-mode") && !value.empty()) {
    // Other names match this branch but change nothing.
    if (namesEqual(value, "nor")) view->look().setBlendMode(kBlendNormal);
    if (namesEqual(value, "mix")) view->look().setBlendMode(kBlendMix);
  } else if (is("adjusts-font-size")) {
    if (label != nullptr) label->setAdjustsFontSize(namesEqual(value, "true"));
  } else if (is("transform") && [&] {
               TransformTable table;
               if (!parseTransform(value, table)) return false;
               view->look().setTransform(table);
               return true;
             }()) {
  } else if (is("image-compression")) {
    view->look().setImageCompression(namesEqual(value, "true") ? kCompressionOn
                                                               : (namesEqual(value, "false") ? kCompressionOff : 0));
  } else if (is("blur")) {
    if (lengthValue()) view->look().setBlur(static_cast<float>(length), unit);
  } else if (is("object-fit")) {
    if (Keyword(KeywordTable::kObjectFit, value, &code)) view->look().setObjectFit(code);
  } else if (is("hidden-orvo")) {
    if (lengthValue()) view->look().setHiddenFlag(length);
  } else if (is("mirror-layout-mode")) {
    view->look().setLayoutMode(static_cast<uint8_t>(readStyleInteger(value) & 0xFF));
  } else if (!name.empty() && !value.empty()) {
    // Names without a branch are kept as attributes for others to read. An empty name or value is
    // not stored.
    view->records().setAttribute(name.toString(), valueText());
  }
}

// Splits the text into styled spans. The text is first rewritten as a small document in which each
// loose run stands in a font element of its own, and that document is then read child by child.
// Existing spans are not cleared, so new ones are appended.
void LayoutInflator::parseRichTextMarkup(const std::string& text, RichText* view) const {
  if (text.empty() || view == nullptr) return;
  struct TagPair {
    const char* open;
    const char* close;
  };
  static const TagPair kPairs[] = {
      {"<font", "</font>"}, {"<strike", "</strike>"}, {"<b", "</b>"}, {"<strong", "</strong>"}};
  // Plain text (no markup, entity, carriage return or edge white space,
  // which the document reader would treat on its own) is one span of the
  // whole text: what its one-run document would give, without the reader.
  if (PlainRunText(text)) {
    view->newSpan()->setText(text);
    view->markSpansChanged();
    return;
  }
  static const char kRunOpen[] = "<font>";
  static const char kRunClose[] = "</font>";
  // Loose text needs a wrapper because the walk further down visits elements and would pass over
  // bare text nodes.
  std::string out = "<div>";
  std::string run = kRunOpen;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      run += text[i++];
      continue;
    }
    bool matched = false;
    for (const TagPair& pair : kPairs) {
      const size_t openLength = strlen(pair.open);
      if (text.compare(i, openLength, pair.open) != 0) continue;
      // Whole tag names only: "<br" and "<big" are not "<b".
      const char after = i + openLength < text.size() ? text[i + openLength] : '\0';
      if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '/') continue;
      const size_t close = text.find(pair.close, i + openLength);
      // An opening tag without its closing partner is not taken as markup; its "<" joins the
      // current run as text.
      if (close == std::string::npos) continue;
      const size_t end = close + strlen(pair.close);
      // Closes the run before the tagged piece, which keeps the order: "a", a bold "c" and "d"
      // become three children. The run is closed even when empty, so a text that starts with a tag
      // gets an empty span in front, and span indexes count it.
      run += kRunClose;
      out += run;
      out.append(text, i, end - i);
      run = kRunOpen;
      i = end;
      matched = true;
      break;
    }
    if (!matched) run += text[i++];
  }
  // The last run is added only if it holds more than its 6-character opening tag, so a text that
  // ends with a tag gets no empty span at the end.
  if (run.size() > strlen(kRunOpen)) out += run + kRunClose;
  out += "</div>";

  tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
  // A rewritten text that is not well-formed XML adds no spans; the raw text stored on the rich
  // text remains.
  if (document.Parse(out.data(), out.size()) != tinyxml2::XML_SUCCESS) return;
  const XMLElement* root = document.FirstChildElement();
  if (root == nullptr) return;
  for (const XMLElement* child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    const TextSlice name(child->Name());
    if (namesEqual(name, "font")) {
      fontSpan(child, view);
    } else if (namesEqual(name, "strike")) {
      // Attributes of strike, b and strong elements are not read. Such a span has the rich text's
      // style plus the one change made here.
      Label* span = view->newSpan();
      span->setText(OwnText(child));
      span->setTextDecoration(kTextDecorationLineThrough);
    } else if (namesEqual(name, "strong") || namesEqual(name, "b")) {
      Label* span = view->newSpan();
      span->setText(OwnText(child));
      span->setFontWeight(kFontWeightBold);
    }
  }
  // Marks the rich text once, after the last span is complete, so that the next layout measures it
  // again.
  view->markSpansChanged();
}

// The rich text owns the span. One span is made for each font element, even when the element is
// empty.
void LayoutInflator::fontSpan(const XMLElement* element, RichText* view) const {
  Label* span = view->newSpan();
  // Runs before the font's own attributes, so a colour given directly overrides one from the style
  // attribute.
  applyCommon(element, span);
  for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    const TextSlice name(a->Name());
    const TextSlice value(a->Value());
    if (name == TextSlice("color")) {
      applyDeclaration("color", value, span);
    } else if (name == TextSlice("size")) {
      // Goes through the same path as a style's font-size, so names known to the resolver work
      // here too.
      applyDeclaration("font-size", value, span);
    } else if (name == TextSlice("text-stroke")) {
      applyDeclaration("text-stroke", value, span);
    } else if (name == TextSlice("font-family")) {
      applyDeclaration("font-family", value, span);
    }
  }
  const char* attribute = Attribute(element, "text");
  if (attribute != nullptr) span->setText(attribute);
  const tinyxml2::XMLNode* first = element->FirstChild();
  // A leading text node settles the content: it replaces the text attribute unless it is empty,
  // and nested elements are then not looked at.
  if (first != nullptr && first->ToText() != nullptr) {
    const std::string own = OwnText(element);
    if (!own.empty()) span->setText(own);
    return;
  }
  // With a text attribute and no leading text, nested elements are ignored.
  if (attribute != nullptr) return;
  // All nested elements write to the same span: the last text wins, while decoration and weight
  // add up. A strike "a" followed by a b "c" shows "c", bold and struck through.
  for (const XMLElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    const TextSlice name(child->Name());
    if (namesEqual(name, "strike")) {
      span->setText(OwnText(child));
      span->setTextDecoration(kTextDecorationLineThrough);
    } else if (namesEqual(name, "strong") || namesEqual(name, "b")) {
      span->setText(OwnText(child));
      span->setFontWeight(kFontWeightBold);
    }
  }
}

}  // namespace card
}  // namespace veld
