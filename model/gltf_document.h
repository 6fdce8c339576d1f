// The glTF reader's document entry: the asset read by the same reader the
// model parser uses (tinygltf behind it, the same guards, meshopt views
// decoded) and handed over as the library's model with its images decoded,
// for callers that convert the model into records of their own. External
// buffers and images come from a map of URI text to bytes that the caller
// holds in memory; the file system is never read.
//
// Accessors of the model are read through GLTFAccessorView: its elements are
// checked against their buffer view and buffer once, so that each element
// read after is in bounds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

namespace md {

// An image of the document decoded to RGBA (8 bits a channel).
struct GLTFDocumentImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

struct GLTFDocument {
  std::shared_ptr<const tinygltf::Model> model;
  // By glTF image index; an image that did not decode has no entry.
  std::map<int32_t, GLTFDocumentImage> images;
  // The library's warning and error texts (empty when it had none).
  std::string warnings;
  std::string errors;
};

// Reads `bytes` as a binary container (`binary`) or as glTF text; the form
// is not guessed, so GLB bytes read as text fail. `resources` (may be null:
// no external resource) serves the external URIs by exact text. False for
// an asset the library refuses, a required meshopt view that does not
// decode within its bounds, or empty bytes; the texts are filled either way.
bool ReadGltfDocument(const uint8_t* bytes, size_t count, bool binary,
                      const std::map<std::string, std::string>* resources, GLTFDocument* out);

// The checked elements of one accessor: element i starts at base + i x
// stride and has `components` components of `componentBytes` bytes each.
struct GLTFAccessorView {
  const uint8_t* base = nullptr;
  size_t stride = 0;
  size_t count = 0;
  int32_t componentType = 0;
  int32_t type = 0;
  size_t components = 0;
  size_t componentBytes = 0;
};

// False for an index without an accessor, a sparse accessor, an unknown
// component or accessor type, a stride that is no multiple of the component
// size or shorter than an element, no elements, or elements beyond their
// view or buffer.
bool ViewGltfAccessor(const tinygltf::Model& model, int32_t index, GLTFAccessorView* out);

// Component i (as stored, widened or converted without normalisation) of
// element e; the view must be checked and the indexes within it.
double GltfAccessorComponent(const GLTFAccessorView& view, size_t element, size_t component);

}  // namespace md
