// The card layout document and its inflater: a "div" document (parsed with
// TinyXML-2, entities off) becomes a tree of card views under a root group,
// each element styled by its "style" text; inline rich-text markup becomes
// text spans; image URLs of known image services are rewritten for the
// view's size.
//
// An inflater lives for one inflation or one style application and owns
// nothing of the views. One thread at a time per card.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "map_modules/components/card/style_declarations.h"

namespace tinyxml2 {
class XMLElement;
}  // namespace tinyxml2

namespace veld {
namespace card {

class Context;
class RichText;
class View;
class ViewGroup;

// Kind of an image change: the background image.
inline constexpr int32_t kImageChangeBackground = 2;

// Called when a style text changes a view's image: (view, kind, previous
// URL, new URL).
using ImageChangeCallback = std::function<void(View*, int32_t, const std::string&, const std::string&)>;

// Named values of the caller (only "font-size" asks).
class StyleResolver {
 public:
  virtual ~StyleResolver() = default;
  virtual bool knows(const std::string& name) const = 0;
  virtual float value(const std::string& name, int32_t variant) const = 0;
};

class LayoutInflator {
 public:
  LayoutInflator(Context* card, const std::vector<std::string>& bindingKeys, const StyleResolver* resolver,
                 void* contextObject);
  LayoutInflator(Context* card, const StyleResolver* resolver, void* contextObject);
  explicit LayoutInflator(Context* card);

  // Builds the tree of `layout` under `root`: true when the text parsed
  // and its root element is a "div" (any case). A text that does not parse
  // logs "xml parse error" once; a wrong root is refused silently.
  bool inflate(const std::string& layout, ViewGroup* root) const;
  // Styles `view` with a style text; true when the text gave at least one
  // declaration. Texts of kMaxStyleTextBytes or more give none.
  bool applyStyle(const char* style, View* view, const ImageChangeCallback& callback) const;
  // Stores every declaration of a "style3d" text in the view's 3-D style.
  bool applyStyle3d(const char* style, View* view) const;
  // Inline markup ("font", "strike", "b", "strong") of `text` as spans of
  // `view`; nothing when the markup does not parse.
  void parseRichTextMarkup(const std::string& text, RichText* view) const;

 private:
  void inflateGroup(const tinyxml2::XMLElement* element, ViewGroup* parent, int32_t depth) const;
  void inflateElement(const tinyxml2::XMLElement* element, ViewGroup* parent, int32_t depth) const;
  void applyCommon(const tinyxml2::XMLElement* element, View* view) const;
  void applyDeclaration(const TextSlice& name, const TextSlice& value, View* view) const;
  void inflateImageSource(const tinyxml2::XMLElement* element, View* view) const;
  void fontSpan(const tinyxml2::XMLElement* element, RichText* view) const;

  std::vector<std::string> m_bindingKeys;
  const StyleResolver* m_resolver;
};

// Rewrites a URL of a known image service to ask for an image of the given
// width and height; false (URL unchanged) when no service is known for it.
bool applyImageServiceResize(const std::string& width, const std::string& height, std::string& url);

}  // namespace card
}  // namespace veld
