// A thin owning handle on a JSON tree (cJSON with exact 64-bit integers, see
// qtk_serialize/json_tree.h): values are looked up by key with defaults,
// members are appended without replacing existing ones, and the tree is
// printed compactly.
//
// A document either owns its tree or borrows a node of another tree.
// Documents returned for added containers are borrowed; they must not be
// used after the owning document was released. Release frees an owned tree
// and does nothing for a borrowed one, so callers may release every
// document they hold. Documents are plain handles: copying one copies the
// handle, and destroying one does not free the tree.
#pragma once

#include <stdint.h>

struct cJSON;

namespace qtk {

class JsonDocument {
 public:
  // Holder of a text made by ToText; freed with FreeText.
  struct Text {
    char* text = nullptr;
  };

  // A new heap document owning the tree parsed from `text`, or null when the
  // text does not parse.
  static JsonDocument* Parse(const char* text);

  // Owns a new empty object.
  JsonDocument();
  // Owns the tree parsed from `text`, or a new empty object when it does
  // not parse.
  explicit JsonDocument(const char* text);
  // Wraps an existing node (owned unless `borrowed`).
  JsonDocument(cJSON* node, bool borrowed);

  // Deletes an owned tree and forgets the node; a borrowed document is left
  // untouched.
  void Release();
  cJSON* Root() const { return node_; }

  // Lookups: a null key means the document's own node; key comparison
  // ignores the case of ASCII letters. A missing node gives the default.
  // The node's 64-bit integer whatever its kind (strings and containers
  // read as 0).
  int64_t GetInt64(const char* key, int64_t default_value) const;
  // The node's double whatever its kind.
  double GetDouble(const char* key, double default_value) const;
  // The node's text (owned by the tree); null when it is not a string or
  // missing.
  const char* GetString(const char* key) const;
  // True only for a JSON true; false for any other present node.
  bool GetBool(const char* key, bool default_value) const;

  // Building: members are appended to the document's object (or elements
  // to its array, where the key is not used); nothing is added when the
  // document has no node.
  void SetBool(const char* key, bool value);
  void SetInt64(const char* key, int64_t value);  // stored exactly
  void SetDouble(const char* key, double value);
  // Adds a copy of `text`; nothing when the key or the text is null.
  void SetString(const char* key, const char* text);
  // Add a new empty object (array) member and return a borrowed document
  // for it (without a node when nothing could be added).
  JsonDocument AddObject(const char* key);
  JsonDocument AddArray(const char* key);
  // Appends a new empty object to the document's array.
  JsonDocument AppendObject();
  // Moves the tree of `other` into this document under `key`; `other`
  // becomes borrowed. Nothing happens when either has no node, or when
  // `other` does not own its tree or that tree holds this document's node.
  void AddChild(const char* key, JsonDocument* other);

  // The compact print of the node, stored in `out` (and returned); null when
  // the document has no node.
  char* ToText(Text* out) const;
  // Frees the text and sets the holder to null.
  static void FreeText(Text* holder);

 private:
  void AddNode(const char* key, cJSON* item);
  JsonDocument AddContainer(const char* key, cJSON* item);
  const cJSON* Find(const char* key) const;

  cJSON* node_;
  bool borrowed_;
};

}  // namespace qtk
