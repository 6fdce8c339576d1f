/*
 * Keeps the values of a table's shader parameters in one byte block, described by a list of
 * members, together with counted references to the objects bound to it. AddParameterBlock lays
 * members out in that block, and AddTextureSlots adds slots that are held apart from the members.
 * Callers turn a name into an index with FindMember and write through SetMember or
 * SetBlockReference, which raise a dirty flag on the member and on the table until ClearDirty. The
 * explicit-layout flag must be settled before a block is added: it decides the offsets there and
 * the copy pattern in SetMember.
 */
#include "render/system/shader_parameter.h"

#include <string.h>

#include "render/base/log.h"

namespace vitrel {

namespace {

// Largest data block a table can address with its 16-bit offsets.
constexpr uint32_t kParamMaxDataSize = 0xFFFF;
// Stride of small array elements in an explicit layout, the same 16 bytes that std140 uniform
// blocks use.
constexpr uint32_t kParamArraySlot = 16;

}  // namespace

// Bytes of one array element. A mat3 takes 48 bytes, not the 36 of nine packed floats. An unlisted
// type gives 0, and a member of size 0 has no data: SetMember ignores it and GetMemberData returns
// null.
uint32_t ShaderParamElementSize(int32_t type) {
  switch (type) {
    case kShaderParamFloat:
      return 4;
    case kShaderParamVec2:
      return 8;
    case kShaderParamVec3:
      return 12;
    case kShaderParamVec4:
      return 16;
    case kShaderParamVector4:
      return 16;
    case kShaderParamInt:
      return 4;
    case kShaderParamInt4:
      return 16;
    case kShaderParamMat3:
      return 48;
    case kShaderParamMat4:
      return 64;
    default:
      return 0;
  }
}

// --- descriptions -----------------------------------------------------------------

ShaderParamBlock::ShaderParamBlock(const char* block_name, int32_t kind)
    : name(block_name != nullptr ? block_name : ""), set_kind(kind) {}

ShaderParamBlock::~ShaderParamBlock() {}

// Replaces the whole list with fresh members, so descriptions filled in earlier are lost even when
// the count grows.
void ShaderParamBlock::Resize(uint32_t count) { members.assign(count, ShaderParamBlockMember()); }

ShaderTextureTable::ShaderTextureTable(const char* table_name, int32_t kind)
    : name(table_name != nullptr ? table_name : ""), set_kind(kind) {}

ShaderTextureTable::~ShaderTextureTable() {}

// --- ShaderParameter ----------------------------------------------------------------

ShaderParameter::ShaderParameter(Shader* owner, int32_t set_kind) : owner_(owner), set_kind_(set_kind) {}

ShaderParameter::~ShaderParameter() { ReleaseBoundObjects(); }

// Works on a local member list and appends it after the checks. Without explicit layout members
// are packed with no alignment: a float and a vec4 in an empty table land at 0 and 4, and the
// block ends at 20.
bool ShaderParameter::AddParameterBlock(const ShaderParamBlock& desc) {
  if (desc.members.empty()) return false;
  const bool explicit_layout = explicit_layout_ != 0;
  std::vector<ShaderMember> members;
  members.reserve(desc.members.size());
  // Object indexes go on from the lists already there: with two textures bound, the next two
  // texture members get 2 and 3, and the list grows to 4 below.
  uint32_t textures = static_cast<uint32_t>(bound_textures_.size());
  uint32_t buffers = static_cast<uint32_t>(bound_buffers_.size());
  // Members of a later block follow the data already laid out.
  uint32_t running = static_cast<uint32_t>(data_.size());
  uint32_t total = 0;
  // Starts at the present data size, so a later explicit block must declare at least that many
  // bytes.
  uint32_t end = running;
  for (const ShaderParamBlockMember& m : desc.members) {
    ShaderMember out;
    out.name = m.name;
    out.type = m.type;
    out.block_name = m.block_name;
    // Going through 32 bits first stops sign extension: a binding of -1 is stored as 4294967295,
    // not as 64 set bits.
    out.binding = static_cast<uint64_t>(static_cast<uint32_t>(m.binding));
    out.array_count = m.array_count;
    out.declared_offset = m.offset;
    if (m.type == kShaderParamTexture) {
      out.object_index = static_cast<int32_t>(textures++);
    } else if (m.type == kShaderParamBuffer) {
      out.object_index = static_cast<int32_t>(buffers++);
    } else {
      const uint32_t size = static_cast<uint32_t>(m.array_count) * ShaderParamElementSize(m.type);
      uint32_t offset = running;
      if (explicit_layout) {
        if (m.offset < 0)
          VITREL_FATAL(kLogTagCore, "block %s member %s: negative offset", desc.name.c_str(), m.name.c_str());
        // Declared offsets count from the start of the table's data, not from the end of the
        // earlier blocks.
        offset = static_cast<uint32_t>(m.offset);
      }
      // Testing size first keeps the subtraction from wrapping. The limit lets size and offset fit
      // the 16-bit fields below.
      if (size > kParamMaxDataSize || offset > kParamMaxDataSize - size) {
        VITREL_FATAL(kLogTagCore, "block %s member %s: %u bytes at %u exceed the table", desc.name.c_str(),
                     m.name.c_str(), size, offset);
      }
      out.byte_size = static_cast<uint16_t>(size);
      out.byte_offset = static_cast<uint16_t>(offset);
      running += size;
      total += size;
      if (offset + size > end) end = offset + size;
    }
    members.push_back(std::move(out));
  }
  uint32_t data_size = running;
  if (explicit_layout) {
    // The declared size covers the block; every member must lie inside it.
    if (desc.size < total || desc.size < end || desc.size > kParamMaxDataSize) {
      VITREL_FATAL(kLogTagCore, "block %s: declared size %u below its members (%u bytes, end %u)", desc.name.c_str(),
                   desc.size, total, end);
    }
    data_size = desc.size > data_.size() ? desc.size : static_cast<uint32_t>(data_.size());
  }
  if (data_size > kParamMaxDataSize) {
    VITREL_FATAL(kLogTagCore, "block %s: %u bytes exceed the table", desc.name.c_str(), data_size);
  }
  for (ShaderMember& m : members) {
    // The hash is taken before the move empties the name. Both lists must grow together, since
    // FindMember uses one index for both.
    member_hashes_.push_back(NameHash(m.name.c_str()));
    members_.push_back(std::move(m));
  }
  // The block only grows, so values already set survive. New bytes hold 0x7F, so a member that was
  // never set does not read as zero.
  if (data_size > data_.size()) data_.resize(data_size, 0x7F);
  bound_textures_.resize(textures, nullptr);
  bound_buffers_.resize(buffers, nullptr);
  return true;
}

// The slot number is the position in the list of its kind, taken before the push. Kinds 0 and 1
// share one numbering, and other unknown kinds are skipped while the result stays true.
bool ShaderParameter::AddTextureSlots(const ShaderTextureTable& table) {
  for (const ShaderTextureEntry& e : table.entries) {
    ShaderTextureSlot slot;
    slot.texture_name = e.texture_name;
    slot.sampler_name = e.sampler_name;
    slot.slot_kind = e.slot_kind;
    switch (e.slot_kind) {
      case 0:
      case 1:
        slot.slot = static_cast<uint16_t>(texture_slots_.size());
        texture_slots_.push_back(std::move(slot));
        break;
      case 2:
        slot.slot = static_cast<uint16_t>(slots2_.size());
        slots2_.push_back(std::move(slot));
        bound_slots2_.push_back(nullptr);
        break;
      case 3:
        slot.slot = static_cast<uint16_t>(slots3_.size());
        slots3_.push_back(std::move(slot));
        bound_slots3_.push_back(nullptr);
        // Three records per slot, so those of slot n start at 3 * n.
        slot3_records_.insert(slot3_records_.end(), 3, 0);
        break;
      default:
        break;
    }
  }
  return true;
}

// An index out of range is ignored, which covers a -1 from FindMember once converted to unsigned.
// Longer input is cut to the member's size; shorter input leaves the remaining bytes as they were.
void ShaderParameter::SetMember(uint32_t index, const void* source, uint32_t length) {
  if (index >= members_.size()) return;
  ShaderMember& m = members_[index];
  if (m.type == kShaderParamTexture) {
    VITREL_FATAL(kLogTagCore, "SetMember: %s is a texture member", m.name.c_str());
  }
  if (source == nullptr || m.byte_size == 0) return;
  const uint32_t copy = length < m.byte_size ? length : m.byte_size;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint8_t* dst = data_.data() + m.byte_offset;
  if (explicit_layout_ != 0) {
    // Stays 0 for single values and for vec4, int4 and mat4 arrays, whose elements already fill
    // whole 16-byte slots; those are copied straight.
    uint32_t unit = 0;
    if (m.array_count >= 2) {
      switch (m.type) {
        case kShaderParamFloat:
        case kShaderParamInt:
          unit = 4;
          break;
        case kShaderParamVec2:
          unit = 8;
          break;
        case kShaderParamVec3:
        case kShaderParamMat3:
          unit = 12;
          break;
        default:
          break;
      }
    }
    if (unit != 0) {
      // Padded array layout: each unit in its own 16-byte slot, as far as
      // the data block reaches.
      const uint32_t room = static_cast<uint32_t>(data_.size()) - m.byte_offset;
      // Three floats (12 bytes) make 3 units, written at 0, 16 and 32. With only 40 bytes of room,
      // 40 / 16 leaves 2 units, and the third is dropped.
      uint32_t units = copy / unit;
      if (units > room / kParamArraySlot) units = room / kParamArraySlot;
      for (uint32_t i = 0; i < units; ++i) memcpy(dst + i * kParamArraySlot, src + i * unit, unit);
    } else {
      memcpy(dst, src, copy);
    }
  } else {
    // Equal bytes leave a clean member clean. The explicit branch above makes no such comparison
    // and marks the member dirty on each write.
    if (m.dirty == 0 && memcmp(dst, src, copy) == 0) return;
    memcpy(dst, src, copy);
  }
  m.dirty = 1;
  dirty_ = 1;
}

// Binds an object to a texture member through its object index. Rebinding the same object changes
// nothing, while SetBoundTexture called directly leaves the dirty flags alone.
void ShaderParameter::SetBlockReference(uint32_t index, RecycleObject* object) {
  if (index >= members_.size()) return;
  ShaderMember& m = members_[index];
  if (m.type != kShaderParamTexture || m.object_index < 0) {
    VITREL_FATAL(kLogTagCore, "SetBlockReference: %s is not a block reference", m.name.c_str());
  }
  const uint32_t slot = static_cast<uint32_t>(m.object_index);
  if (GetBoundTexture(slot) == object) return;
  SetBoundTexture(slot, object);
  m.dirty = 1;
  dirty_ = 1;
}

uint32_t ShaderParameter::NameHash(const char* name) {
  // 32-bit FNV-1a.
  constexpr uint32_t kFnvOffset = 2166136261u;
  constexpr uint32_t kFnvPrime = 16777619u;
  uint32_t hash = kFnvOffset;
  // Reading unsigned bytes keeps characters above 127 from being sign-extended into the hash. The
  // name must not be null; FindMember tests that first.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    hash = (hash ^ *p) * kFnvPrime;
  }
  return hash;
}

int32_t ShaderParameter::FindMember(const char* name) const {
  if (name == nullptr) return -1;
  const uint32_t hash = NameHash(name);
  for (size_t i = 0; i < members_.size(); ++i) {
    // The hash only rules out most names cheaply; the string comparison settles collisions. With
    // duplicate names the first member added wins.
    if (member_hashes_[i] == hash && members_[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void ShaderParameter::ClearDirty() {
  dirty_ = 0;
  for (ShaderMember& m : members_) m.dirty = 0;
}

// The pointer leads into the data block, so a later AddParameterBlock that grows the block can
// leave it dangling.
const uint8_t* ShaderParameter::GetMemberData(uint32_t index) const {
  if (index >= members_.size() || members_[index].byte_size == 0) return nullptr;
  return data_.data() + members_[index].byte_offset;
}

void ShaderParameter::SetBound(std::vector<SmartPtr<RecycleObject>>& list, uint32_t index, RecycleObject* object) {
  if (index < list.size()) list[index] = object;
}

// Drops the references but keeps the list's length, so the indexes held by members and slots stay
// valid for binding again.
void ShaderParameter::ReleaseList(std::vector<SmartPtr<RecycleObject>>& list) {
  for (SmartPtr<RecycleObject>& object : list) object.Reset();
}

void ShaderParameter::SetBoundTexture(uint32_t index, RecycleObject* object) {
  SetBound(bound_textures_, index, object);
}
void ShaderParameter::SetBoundBuffer(uint32_t index, RecycleObject* object) { SetBound(bound_buffers_, index, object); }
void ShaderParameter::SetBoundSlot2(uint32_t index, RecycleObject* object) { SetBound(bound_slots2_, index, object); }
void ShaderParameter::SetBoundSlot3(uint32_t index, RecycleObject* object) { SetBound(bound_slots3_, index, object); }

RecycleObject* ShaderParameter::GetBoundTexture(uint32_t index) const {
  return index < bound_textures_.size() ? bound_textures_[index].Get() : nullptr;
}
RecycleObject* ShaderParameter::GetBoundBuffer(uint32_t index) const {
  return index < bound_buffers_.size() ? bound_buffers_[index].Get() : nullptr;
}
RecycleObject* ShaderParameter::GetBoundSlot2(uint32_t index) const {
  return index < bound_slots2_.size() ? bound_slots2_[index].Get() : nullptr;
}
RecycleObject* ShaderParameter::GetBoundSlot3(uint32_t index) const {
  return index < bound_slots3_.size() ? bound_slots3_[index].Get() : nullptr;
}

void ShaderParameter::ReleaseBoundObjects() {
  ReleaseList(bound_textures_);
  ReleaseList(bound_buffers_);
  ReleaseList(bound_slots2_);
  ReleaseList(bound_slots3_);
}

}  // namespace vitrel
