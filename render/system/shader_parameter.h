// The parameter tables of a shader stage: the type codes and sizes of their
// members, the descriptions of parameter blocks, texture tables and uniform
// blocks, and ShaderParameter, the table a stage keeps for its own
// parameters (kind 0) and for the pipeline's (kind 1) with the objects bound
// to its slots. The stages (render/system/shader.h) own them; the technique
// passes (render/system/technique.h) link them.
//
// Render thread; reference counts are atomic.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "render/base/recycle_object.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class Shader;

// Type codes of shader parameter members.
enum ShaderParamType : int32_t {
  kShaderParamFloat = 513,
  kShaderParamVec2 = 514,
  kShaderParamVec3 = 515,
  kShaderParamVec4 = 516,
  kShaderParamVector4 = 1028,
  kShaderParamInt = 1281,
  kShaderParamInt4 = 1284,
  kShaderParamMat3 = 2563,  // three 16-byte columns
  kShaderParamMat4 = 2564,
  kShaderParamTexture = 12289,
  kShaderParamBuffer = 16385,
};

// Bytes of one element of a member type (0 for textures, buffers and
// unknown codes).
uint32_t ShaderParamElementSize(int32_t type);

// Set kinds of stage tables and block descriptions.
inline constexpr int32_t kShaderSetOwn = 0;
inline constexpr int32_t kShaderSetPipeline = 1;

// Source code types passed to the render system's stage factories.
inline constexpr int32_t kShaderCodeNone = 0;
inline constexpr int32_t kShaderCodeSource = 3;

// --- stage descriptions -------------------------------------------------------

// One member of a parameter-block description.
struct ShaderParamBlockMember {
  int32_t type = 0;
  std::string name;
  std::string block_name;  // for buffer members
  uint16_t array_count = 0;
  int32_t offset = 0;  // declared byte offset (explicit layouts)
  int32_t binding = 0;
};

// Description of a stage parameter block: name, set kind, byte size and
// members.
class ShaderParamBlock {
 public:
  ShaderParamBlock(const char* name, int32_t set_kind);
  ~ShaderParamBlock();
  ShaderParamBlock(const ShaderParamBlock&) = default;
  ShaderParamBlock& operator=(const ShaderParamBlock&) = default;

  // Makes `count` zeroed member records.
  void Resize(uint32_t count);

  std::string name;
  int32_t set_kind = kShaderSetOwn;
  uint32_t size = 0;
  std::vector<ShaderParamBlockMember> members;
};

// One entry of a texture table. Slot kinds 0 and 1 are texture slots of the
// own and pipeline tables; 2 and 3 are kept in separate lists.
struct ShaderTextureEntry {
  std::string texture_name;
  std::string sampler_name;
  int32_t binding = 0;
  int32_t slot_kind = 0;
};

// Description of a stage's texture slots: name, set kind and entries.
class ShaderTextureTable {
 public:
  ShaderTextureTable(const char* name, int32_t set_kind);
  ~ShaderTextureTable();
  ShaderTextureTable(const ShaderTextureTable&) = default;
  ShaderTextureTable& operator=(const ShaderTextureTable&) = default;

  std::string name;
  int32_t set_kind = kShaderSetOwn;
  std::vector<ShaderTextureEntry> entries;
};

// --- uniform blocks ------------------------------------------------------------

struct UniformBlockMember {
  int32_t type = 0;
  int32_t offset = 0;
  int32_t count = 0;
};

// Description of a uniform block that a library registers with
// RenderManager::CreateUniformBlock. Id 0xFFFFFFFF means invalid.
struct UniformBlockDesc {
  static constexpr uint64_t kInvalidId = 0xFFFFFFFFull;

  UniformBlockDesc() = default;
  UniformBlockDesc(uint64_t block_id, uint32_t byte_size) : id(block_id), size(byte_size) {}

  void Resize(uint32_t count) { members.assign(count, UniformBlockMember()); }
  // Fill member n (ignored when n is out of range).
  void SetInt(uint32_t n, int32_t offset, int32_t count = 1) { Set(n, kShaderParamInt, offset, count); }
  void SetFloat(uint32_t n, int32_t offset, int32_t count = 1) { Set(n, kShaderParamFloat, offset, count); }
  void SetVec2(uint32_t n, int32_t offset, int32_t count = 1) { Set(n, kShaderParamVec2, offset, count); }
  void SetVec3(uint32_t n, int32_t offset, int32_t count = 1) { Set(n, kShaderParamVec3, offset, count); }
  void SetVec4(uint32_t n, int32_t offset, int32_t count = 1) { Set(n, kShaderParamVec4, offset, count); }
  void SetMat4(uint32_t n, int32_t offset, int32_t count = 1) { Set(n, kShaderParamMat4, offset, count); }
  bool IsValid() const { return id != kInvalidId; }

  uint64_t id = kInvalidId;
  uint32_t size = 0;
  std::vector<UniformBlockMember> members;

 private:
  void Set(uint32_t n, int32_t type, int32_t offset, int32_t count) {
    if (n >= members.size()) return;
    members[n].type = type;
    members[n].offset = offset;
    members[n].count = count;
  }
};

// --- stage parameter tables ------------------------------------------------------

// One member of a parameter table.
struct ShaderMember {
  std::string name;
  int32_t type = 0;
  std::string block_name;
  uint64_t binding = 0;
  uint16_t array_count = 0;
  uint16_t byte_size = 0;
  uint16_t byte_offset = 0;  // in the data block
  uint8_t dirty = 0;
  int32_t declared_offset = 0;
  // Number among the texture members (textures) or the buffer members
  // (buffers); -1 for data members.
  int32_t object_index = -1;
};

// One texture slot of a table.
struct ShaderTextureSlot {
  std::string texture_name;
  std::string sampler_name;
  uint16_t slot = 0;
  int32_t slot_kind = 0;
};

// The parameters of one stage and set kind: data members in one byte block
// (bytes start as 0x7F), texture and buffer members, and texture slots. The
// render system's programs upload it while it is dirty and then clear the
// dirty flags.
class ShaderParameter {
 public:
  ShaderParameter(Shader* owner, int32_t set_kind);
  ~ShaderParameter();
  ShaderParameter(const ShaderParameter&) = delete;
  ShaderParameter& operator=(const ShaderParameter&) = delete;

  // Adds the members of `desc`; false (and nothing changes) for a
  // description without members. Byte offsets are the declared ones with an
  // explicit layout, else the running sum of the sizes. An explicit block
  // too small for its members is a fatal error, as is a table whose data
  // would exceed 65,535 bytes.
  bool AddParameterBlock(const ShaderParamBlock& desc);
  // Adds the entries of `table`: kinds 0 and 1 become texture slots (each
  // with its running number), kinds 2 and 3 go to their own lists, other
  // kinds are ignored. True.
  bool AddTextureSlots(const ShaderTextureTable& table);

  // Writes member `index` from `length` bytes of `source` (at most the
  // member's byte size). Does nothing for an index out of range; writing a
  // texture member is a fatal error. Without an explicit layout equal bytes
  // leave a clean member clean; with one, arrays of 4-, 8- and 12-byte units
  // are spread to 16-byte strides and the member is always marked dirty.
  void SetMember(uint32_t index, const void* source, uint32_t length);

  // Binds `object` (a uniform buffer) to block-reference member `index`
  // (type 12289), keeping one reference; when it differs from the bound one
  // the member and the table are marked changed. Does nothing for an index
  // out of range; any other member type stops the process.
  void SetBlockReference(uint32_t index, RecycleObject* object);

  // Index of the member named `name`, or -1.
  int32_t FindMember(const char* name) const;
  // Clears the table's and every member's dirty flag (after an upload).
  void ClearDirty();

  // Objects bound to texture members, buffer members and slots of kinds 2
  // and 3 (one reference each). Out-of-range indices are ignored.
  void SetBoundTexture(uint32_t index, RecycleObject* object);
  void SetBoundBuffer(uint32_t index, RecycleObject* object);
  void SetBoundSlot2(uint32_t index, RecycleObject* object);
  void SetBoundSlot3(uint32_t index, RecycleObject* object);
  RecycleObject* GetBoundTexture(uint32_t index) const;
  RecycleObject* GetBoundBuffer(uint32_t index) const;
  RecycleObject* GetBoundSlot2(uint32_t index) const;
  RecycleObject* GetBoundSlot3(uint32_t index) const;
  // Releases every bound object.
  void ReleaseBoundObjects();

  Shader* GetOwner() const { return owner_; }
  int32_t GetSetKind() const { return set_kind_; }
  bool IsDirty() const { return dirty_ != 0; }
  void SetDirty(bool dirty) { dirty_ = dirty ? 1 : 0; }
  bool IsExplicitLayout() const { return explicit_layout_ != 0; }
  void SetExplicitLayout(bool value) { explicit_layout_ = value ? 1 : 0; }

  uint16_t GetMemberCount() const { return static_cast<uint16_t>(members_.size()); }
  const ShaderMember& GetMember(uint32_t index) const { return members_[index]; }
  const std::vector<ShaderMember>& GetMembers() const { return members_; }
  uint16_t GetDataSize() const { return static_cast<uint16_t>(data_.size()); }
  const uint8_t* GetData() const { return data_.empty() ? nullptr : data_.data(); }
  // Bytes of member `index` in the data block (null for object members).
  const uint8_t* GetMemberData(uint32_t index) const;

  uint16_t GetTextureSlotCount() const { return static_cast<uint16_t>(texture_slots_.size()); }
  const std::vector<ShaderTextureSlot>& GetTextureSlots() const { return texture_slots_; }
  const std::vector<ShaderTextureSlot>& GetSlots2() const { return slots2_; }
  const std::vector<ShaderTextureSlot>& GetSlots3() const { return slots3_; }
  // Three values per slot of kind 3.
  const std::vector<int32_t>& GetSlot3Records() const { return slot3_records_; }
  uint16_t GetTextureMemberCount() const { return static_cast<uint16_t>(bound_textures_.size()); }
  uint16_t GetBufferMemberCount() const { return static_cast<uint16_t>(bound_buffers_.size()); }

 private:
  static uint32_t NameHash(const char* name);
  static void SetBound(std::vector<SmartPtr<RecycleObject>>& list, uint32_t index, RecycleObject* object);
  static void ReleaseList(std::vector<SmartPtr<RecycleObject>>& list);

  Shader* owner_;
  int32_t set_kind_;
  uint8_t dirty_ = 0;
  uint8_t explicit_layout_ = 0;
  std::vector<ShaderMember> members_;
  // The hash of each member's name (NameHash), beside members_: FindMember
  // runs for every named binding of every draw and compares the hash before
  // the name.
  std::vector<uint32_t> member_hashes_;
  std::vector<uint8_t> data_;
  std::vector<ShaderTextureSlot> texture_slots_;
  std::vector<ShaderTextureSlot> slots2_;
  std::vector<ShaderTextureSlot> slots3_;
  std::vector<int32_t> slot3_records_;
  std::vector<SmartPtr<RecycleObject>> bound_textures_;
  std::vector<SmartPtr<RecycleObject>> bound_buffers_;
  std::vector<SmartPtr<RecycleObject>> bound_slots2_;
  std::vector<SmartPtr<RecycleObject>> bound_slots3_;
};

}  // namespace vitrel
