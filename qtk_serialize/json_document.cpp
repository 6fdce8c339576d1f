/*
 * Looks up, appends and prints members of a cJSON tree through a small handle made of a node
 * pointer and a borrowed flag. The getters share Find; the setters pass a new node to AddNode, and
 * new containers go through AddContainer. Both helpers either link the node into the tree or
 * delete it. A refused container comes back as a handle without a node, on which later calls do
 * nothing, so calls can be chained unchecked.
 */
#include "qtk_serialize/json_document.h"

#include <cjson/cJSON.h>

#include <vector>

#include "qtk_serialize/json_tree.h"

namespace qtk {

namespace {

// Whether `target` lies in the tree under `root` (the root included).
bool JsonDocumentContains(const cJSON* root, const cJSON* target) {
  // An explicit stack replaces recursion, so a deep tree costs heap memory and not call stack.
  std::vector<const cJSON*> pending;
  pending.push_back(root);
  while (!pending.empty()) {
    const cJSON* node = pending.back();
    pending.pop_back();
    if (node == target) return true;
    for (const cJSON* child = node->child; child != nullptr; child = child->next) {
      pending.push_back(child);
    }
  }
  return false;
}

}  // namespace

JsonDocument* JsonDocument::Parse(const char* text) {
  cJSON* node = Serialize::JsonParse(text);
  if (node == nullptr) return nullptr;
  return new JsonDocument(node, false);
}

JsonDocument::JsonDocument() : node_(cJSON_CreateObject()), borrowed_(false) {}

JsonDocument::JsonDocument(const char* text) : node_(Serialize::JsonParse(text)), borrowed_(false) {
  if (node_ == nullptr) node_ = cJSON_CreateObject();
}

JsonDocument::JsonDocument(cJSON* node, bool borrowed) : node_(node), borrowed_(borrowed) {}

void JsonDocument::Release() {
  if (borrowed_) return;
  if (node_ != nullptr) cJSON_Delete(node_);
  // Clears just this handle: copies of an owning document keep the old address, so one of them
  // alone may call Release.
  node_ = nullptr;
}

const cJSON* JsonDocument::Find(const char* key) const {
  if (key == nullptr) return node_;
  return Serialize::JsonMember(node_, key);
}

int64_t JsonDocument::GetInt64(const char* key, int64_t default_value) const {
  const cJSON* node = Find(key);
  // A member holding JSON null is present, so it reads as 0 and not as the default.
  return node == nullptr ? default_value : Serialize::JsonInt64(node);
}

double JsonDocument::GetDouble(const char* key, double default_value) const {
  const cJSON* node = Find(key);
  return node == nullptr ? default_value : Serialize::JsonDouble(node);
}

const char* JsonDocument::GetString(const char* key) const {
  const cJSON* node = Find(key);
  return (node != nullptr && cJSON_IsString(node)) ? node->valuestring : nullptr;
}

bool JsonDocument::GetBool(const char* key, bool default_value) const {
  const cJSON* node = Find(key);
  return node == nullptr ? default_value : cJSON_IsTrue(node) != 0;
}

void JsonDocument::AddNode(const char* key, cJSON* item) {
  if (item == nullptr) return;
  // Ownership of the item ends here on both paths. As members are appended and lookups take the
  // first match, setting a key to 1 and then to 2 leaves GetInt64 returning 1.
  if (!Serialize::JsonAdd(node_, key, item)) cJSON_Delete(item);
}

void JsonDocument::SetBool(const char* key, bool value) {
  if (node_ != nullptr) AddNode(key, cJSON_CreateBool(value ? 1 : 0));
}

void JsonDocument::SetInt64(const char* key, int64_t value) {
  if (node_ != nullptr) AddNode(key, Serialize::JsonCreateInt64(value));
}

void JsonDocument::SetDouble(const char* key, double value) {
  if (node_ != nullptr) AddNode(key, cJSON_CreateNumber(value));
}

void JsonDocument::SetString(const char* key, const char* text) {
  // Unlike the other setters, this one needs a key even on an array, where SetInt64 with a null
  // key would append an element.
  if (node_ == nullptr || key == nullptr || text == nullptr) return;
  AddNode(key, cJSON_CreateString(text));
}

JsonDocument JsonDocument::AddContainer(const char* key, cJSON* item) {
  if (item == nullptr) return JsonDocument(nullptr, true);
  if (!Serialize::JsonAdd(node_, key, item)) {
    cJSON_Delete(item);
    return JsonDocument(nullptr, true);
  }
  return JsonDocument(item, true);
}

JsonDocument JsonDocument::AddObject(const char* key) {
  if (node_ == nullptr) return JsonDocument(nullptr, true);
  return AddContainer(key, cJSON_CreateObject());
}

JsonDocument JsonDocument::AddArray(const char* key) {
  if (node_ == nullptr) return JsonDocument(nullptr, true);
  return AddContainer(key, cJSON_CreateArray());
}

JsonDocument JsonDocument::AppendObject() {
  if (node_ == nullptr || !cJSON_IsArray(node_)) return JsonDocument(nullptr, true);
  // The null key passes because JsonAdd ignores keys for arrays; an object would refuse it.
  return AddContainer(nullptr, cJSON_CreateObject());
}

void JsonDocument::AddChild(const char* key, JsonDocument* other) {
  if (node_ == nullptr || other == nullptr || other->node_ == nullptr) return;
  // Only a tree of its own can be moved: a borrowed node is still linked
  // into another tree, and moving a tree under one of its own nodes would
  // make a cycle.
  if (other->borrowed_ || JsonDocumentContains(other->node_, node_)) return;
  // On failure the flag stays as it was, so the other document still owns its tree and must
  // release it.
  if (Serialize::JsonAdd(node_, key, other->node_)) other->borrowed_ = true;
}

char* JsonDocument::ToText(Text* out) const {
  char* text = node_ != nullptr ? Serialize::JsonPrint(node_, false) : nullptr;
  if (out != nullptr) out->text = text;
  return text;
}

void JsonDocument::FreeText(Text* holder) {
  if (holder == nullptr) return;
  Serialize::JsonFreeText(holder->text);
  holder->text = nullptr;
}

}  // namespace qtk
