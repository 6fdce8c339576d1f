// The named operations of a scene: code that does not link against a
// scene's classes reaches its services through integer operation ids and
// value lists. Each operation is registered under a name in one of four
// tables, one per call signature; its id is the table's tag OR its index.
// Registration is open while the object is in state 1 (created), calls are
// served once it is started (state 2). Scene objects of this kind sit in
// the framework's object registry under their scene's key.
//
// Threads: registration and calls on the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/base/value.h"
#include "render/framework/framework.h"

namespace vitrel {
// Kind codes of the values the scene operations exchange: a boolean, and a
// function object (a value whose tag is exactly kValueCallableTag carries a
// pointer to a callable).
inline constexpr uint32_t kValueBool = 0;
inline constexpr uint32_t kValueFunction = 12;
inline constexpr uint32_t kValueCallableTag = 0x30000020;
}  // namespace vitrel

class SceneApi : public vitrel::RegistryObject {
 public:
  // Signatures, by their tags: no argument and no result, a result only,
  // an argument only, an argument and a result.
  enum Signature : int32_t { kNoArgument = 0, kOutput = 1, kInput = 2, kInputOutput = 3 };
  static constexpr int32_t kSignatureCount = 4;
  static constexpr uint32_t kTags[kSignatureCount] = {0x100000, 0x1100000, 0x200000, 0x1200000};
  static constexpr uint32_t kTagMask = 0xFFF00000u;
  static constexpr uint32_t kIndexMask = 0x000FFFFFu;
  // The id of an operation that was not registered.
  static constexpr int32_t kInvalidId = 2147483647;
  // Start states.
  static constexpr int32_t kStateCreated = 1;
  static constexpr int32_t kStateStarted = 2;
  // Answers of a call before it reaches the operation, and the operations'
  // own answers for success and for too many or too few arguments.
  static constexpr int32_t kCallOk = 0;
  static constexpr int32_t kCallNoTable = 1;
  static constexpr int32_t kCallWrongTag = 2;
  static constexpr int32_t kCallNoEntry = 3;
  static constexpr int32_t kCallNotStarted = 4;
  static constexpr int32_t kCallTooMany = 6;
  static constexpr int32_t kCallTooFew = 7;

  // An operation: (arguments or null, result list or null) -> answer.
  using Method = std::function<int32_t(const vitrel::Variants* in, vitrel::Variants* out)>;

  SceneApi();
  ~SceneApi() override;

  // Registers `name` in the table of `signature`; the id, or kInvalidId
  // when the object is no longer accepting registrations or the name is
  // registered there already.
  int32_t Register(Signature signature, const std::string& name, Method method);
  // The id `name` is registered under in the table of `signature`;
  // kInvalidId when it is not registered there.
  int32_t FindId(Signature signature, const std::string& name) const;
  // Calls operation `id` through the table of `signature`.
  int32_t Call(Signature signature, int32_t id, const vitrel::Variants* in, vitrel::Variants* out);

  void Start() { m_state = kStateStarted; }
  int32_t GetState() const { return m_state; }

 private:
  struct Entry {
    bool registered = false;
    Method method;
  };
  struct Table {
    std::unordered_map<std::string, int32_t> names;
    std::vector<Entry> entries;
  };

  int32_t m_state = kStateCreated;
  std::unique_ptr<Table> m_tables[kSignatureCount];
};
