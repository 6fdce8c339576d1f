/*
 * Turns the bytes of a model container into segments and passes their payloads to per-kind
 * parsers. DatContainer::Parse walks the chunks in order and copies what it keeps into DatSegment
 * records; nothing is decoded at that stage. DATParser::DoParse then takes the segments in order,
 * picks a level of detail through the target's ModelLodRecord and calls the parser found under the
 * segment's name, so parsers have to be registered first. During each such call the shared
 * ParserParameter is pointed at the segment's own bytes. GetDatSegmentTypes runs the same Parse
 * but only maps segment names to model types.
 */
#include "model/dat_parser.h"

#include <string.h>

#include "model/chunk_reader.h"
#include "model/model_log.h"
#include "model/model_names.h"
#include "model/model_parser_param.h"
#include "qtk/codec/data_block.h"
#include "render/base/log.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/parser_parameter.h"

namespace md {

namespace {

constexpr uint32_t kMagicFactor = 131;
static_assert(kChunkHeaderBytes == kDatChunkHeaderLength, "one chunk framing");
// The LOD entries are read only when the chunk holds this many bytes past
// the bytes consumed before the payload kind.
constexpr size_t kLodEntriesMinExtra = 18;
// Skeleton content chunks.
constexpr uint32_t kSkeletonContentTags[] = {4, 6, 7, 8};

using DatReader = ChunkBytes;

bool IsSkeletonName(const std::string& name) { return name == kSegmentFbx || name == kSegmentGltf2; }

bool IsSkeletonContent(uint32_t tag) {
  for (uint32_t t : kSkeletonContentTags) {
    if (t == tag) return true;
  }
  return false;
}

// The segment-info chunk at `at`; `*next` is where the following chunk starts.
bool ReadSegmentInfo(const DatReader& reader, size_t at, DatSegment* segment, size_t* next) {
  uint32_t tag = 0;
  uint32_t length = 0;
  if (!ChunkAt(reader, at, &tag, &length)) return false;
  ChunkCursor c{reader, at, length};
  float ignored = 0.0f;
  uint32_t word = 0;
  // Each More() test makes the group after it optional: a chunk may end between groups, but not
  // inside one. A length of 36 ends after this group (8 header bytes plus 28), so the name stays
  // empty and the box keeps its inverted defaults. The values read here are dropped; reading them
  // moves the cursor to the name.
  if (c.More()) {
    for (int i = 0; i < 6; ++i) {
      if (!c.F32(&ignored)) return false;
    }
    if (!c.U32(&word)) return false;
  }
  if (c.More() && !c.String(&segment->name)) return false;
  if (c.More()) {
    for (float& v : segment->box_min) {
      if (!c.F32(&v)) return false;
    }
    for (float& v : segment->box_max) {
      if (!c.F32(&v)) return false;
    }
  }
  if (c.More() && !c.U32(&word)) return false;
  if (c.More()) {
    uint8_t flip = 0;
    if (!c.Byte(&flip)) return false;
    segment->flip = flip != 0 ? 1 : 0;
  }
  *next = at + RoundUpChunk(length);
  return true;
}

// The smallest entry is 12 bytes: id, a size of 0 and a name count of 0. A size of 0 leaves the
// data empty, and ParseByLod then stays with the default payload.
bool ReadLodEntry(ChunkCursor* c, DatLodEntry* entry) {
  uint32_t id = 0;
  uint32_t size = 0;
  if (!c->U32(&id) || !c->U32(&size)) return false;
  entry->id = static_cast<int32_t>(id);
  if (size != 0 && !c->Bytes(size, &entry->data)) return false;
  return c->String(&entry->name);
}

bool ReadPayload(const DatReader& reader, size_t at, DatSegment* segment, size_t* next) {
  uint32_t tag = 0;
  uint32_t length = 0;
  if (!ChunkAt(reader, at, &tag, &length)) return false;
  ChunkCursor c{reader, at, length};
  if (c.More()) {
    uint32_t size = 0;
    if (!c.U32(&size)) return false;
    if (size != 0 && !c.Bytes(size, &segment->default_data)) return false;
  }
  const size_t before_kind = c.consumed;
  if (c.More() && !c.U32(&segment->payload_kind)) return false;
  if (c.More()) {
    uint32_t count = 0;
    if (!c.U32(&count)) return false;
    // Read as signed, so 0xFFFFFFFF is -1 and means no entries rather than a failure.
    const int32_t signed_count = static_cast<int32_t>(count);
    // The threshold counts from before the payload kind. With an empty default payload before_kind
    // is 12, so entries are read only from a chunk of at least 30 bytes.
    if (signed_count > 0 && length >= before_kind + kLodEntriesMinExtra) {
      // Every entry needs at least 12 bytes: a count the chunk can't hold is
      // refused before anything is allocated.
      if (static_cast<size_t>(signed_count) > (length - c.consumed) / 12) return false;
      segment->lods.resize(static_cast<size_t>(signed_count));
      for (DatLodEntry& entry : segment->lods) {
        if (!ReadLodEntry(&c, &entry)) return false;
      }
    }
  }
  if (c.More()) {
    uint32_t lod = 0;
    if (!c.U32(&lod)) return false;
    segment->default_lod = static_cast<int32_t>(lod);
  }
  *next = at + RoundUpChunk(length);
  return true;
}

}  // namespace

// The unsigned product wraps modulo 2^32. The text "ab" would give 97 * 131 + 98 = 12805.
uint32_t DatMagic() {
  uint32_t h = 0;
  for (const char* p = kModelContainerTypeName; *p != '\0'; ++p) h = h * kMagicFactor + static_cast<uint8_t>(*p);
  return h;
}

// A false return can leave the header fields changed and the segments partly filled, so the
// contents count only after true.
bool DatContainer::Parse(const uint8_t* data, size_t length) {
  segments.clear();
  if (data == nullptr) return false;
  DatReader reader(data, length);
  uint32_t tag = 0;
  uint32_t header_len = 0;
  // One word precedes the header chunk, which is why that chunk starts at byte 4. The word is
  // stored without being checked.
  if (!reader.U32(0, &lead_word) || !reader.U32(4, &tag) || !reader.U32(8, &header_len)) return false;
  if (tag != DatMagic()) return false;
  // The header chunk goes through the same check as every other chunk.
  uint32_t header_tag = 0;
  if (!ChunkAt(reader, 4, &header_tag, &header_len)) return false;
  header_length = header_len;
  total_size = 0;
  ChunkCursor header{reader, 4, header_len};
  if (header.More() && !header.U32(&total_size)) return false;
  // The size covers the whole buffer, lead word included. A header chunk of just 8 bytes leaves it
  // at 0 and is refused here.
  if (total_size != length) return false;
  uint32_t count_word = 0;
  if (!reader.U32(4 + static_cast<size_t>(header_len), &count_word)) return false;
  const int32_t count = static_cast<int32_t>(count_word);
  // A segment takes at least two chunk headers.
  if (count <= 0 || static_cast<size_t>(count) > length / (2 * kChunkHeaderBytes)) return false;
  segments.resize(static_cast<size_t>(count));
  // The segment count takes the four bytes right after the header chunk: with a header length of
  // 20 it lies at 24 and the first segment at 28.
  size_t at = 8 + static_cast<size_t>(header_len);
  for (DatSegment& segment : segments) {
    size_t next = 0;
    if (!ReadSegmentInfo(reader, at, &segment, &next)) return false;
    if (IsSkeletonName(segment.name)) {
      segment.skeleton = true;
      at = next;
      uint32_t content_tag = 0;
      uint32_t content_length = 0;
      // A skeleton segment has a run of content chunks instead of a payload chunk. They are
      // stepped over without being kept, and the first tag outside the content set ends the run.
      // Rounding can carry the position past the end: a 10-byte chunk at 100 in a 110-byte buffer
      // gives 112, hence the test against length.
      while (at < length && reader.U32(at, &content_tag) && IsSkeletonContent(content_tag)) {
        if (!ChunkAt(reader, at, &content_tag, &content_length)) return false;
        at += RoundUpChunk(content_length);
      }
      continue;
    }
    if (!ReadPayload(reader, next, &segment, &at)) return false;
  }
  return !segments.empty();
}

bool GetDatSegmentTypes(const uint8_t* data, size_t length, std::vector<int32_t>* types) {
  if (data == nullptr || length == 0 || types == nullptr) return false;
  DatContainer container;
  if (!container.Parse(data, length)) return false;
  // Filled before the names are checked, so after an unknown name the caller's vector holds a
  // partial result.
  types->assign(container.segments.size(), 0);
  for (size_t i = 0; i < container.segments.size(); ++i) {
    const std::string& name = container.segments[i].name;
    if (name == kSegmentObj) {
      (*types)[i] = kModelTypeObj;
    } else if (name == kSegmentGltf || name == kSegmentGltfExt1) {
      (*types)[i] = kModelTypeGltf;
    } else if (name == kSegmentGltfUv) {
      (*types)[i] = kModelTypeGltfUv;
    } else {
      return false;
    }
  }
  return !types->empty();
}

bool ReadContainerEntryTypes(const vitrel::DataBlock& data, std::vector<int32_t>* types) {
  return GetDatSegmentTypes(static_cast<const uint8_t*>(data.data()), data.size(), types);
}

bool ModelLodRecord::HasNamedLod(int32_t lod) const {
  for (const auto& [id, name] : lods) {
    if (id == lod && !name.empty()) return true;
  }
  return false;
}

DATParser::~DATParser() = default;

void DATParser::RegisterParser(const std::string& name, vitrel::Parser* parser) { parsers_[name] = parser; }

void* DATParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr || param->bytes == nullptr || param->byte_count <= 0 || param->resource == nullptr) {
    MD_REPORT(kModelLogModule, kModelLogTagDat, "[this=%p]DAT Parser: data invalid!", static_cast<void*>(this));
    return nullptr;
  }
  DatContainer container;
  const uint8_t* bytes = param->bytes;
  const int32_t count = param->byte_count;
  // The whole container is checked before any parser runs, so a malformed one leaves the target
  // untouched.
  if (!container.Parse(bytes, static_cast<size_t>(count))) return nullptr;
  bool ok = true;
  for (const DatSegment& segment : container.segments) {
    if (segment.payload_kind > kDatMaxPayloadKind) {
      ok = false;
      break;
    }
    ok = ParseByLod(param, segment, ResolveLod(param, segment));
    // ParseByLod leaves the parameter pointing into the local container, which is gone after
    // return. Restoring before the break covers the failure path too.
    param->bytes = bytes;
    param->byte_count = count;
    if (!ok) break;
  }
  return ok ? param->resource : nullptr;
}

int32_t DATParser::ResolveLod(vitrel::ParserParameter* param, const DatSegment& segment) {
  auto* holder = dynamic_cast<ModelLodHolder*>(param->resource);
  ModelLodRecord* record = holder != nullptr ? holder->GetLodRecord() : nullptr;
  if (record == nullptr) return kDatNoLod;
  // The first segment with a default level of 0 or more settles the choice: defaults of 1 and then
  // 0 decode both segments at level 1. Once a level is chosen, later segments add no names to the
  // record.
  if (record->chosen_lod < 0) {
    record->chosen_lod = segment.default_lod;
    for (const DatLodEntry& entry : segment.lods) record->lods.emplace_back(entry.id, entry.name);
  }
  return record->chosen_lod;
}

bool DATParser::ParseByLod(vitrel::ParserParameter* param, const DatSegment& segment, int32_t lod) {
  auto found = parsers_.find(segment.name);
  if (found == parsers_.end() || !found->second) {
    MD_REPORT(kModelLogModule, kModelLogTagDat, "[this=%p]DAT Parser: not has corresponding parser!",
              static_cast<void*>(this));
    return false;
  }
  const std::vector<uint8_t>* payload = &segment.default_data;
  if (lod != kDatNoLod) {
    for (const DatLodEntry& entry : segment.lods) {
      if (entry.id == lod) {
        if (!entry.data.empty()) payload = &entry.data;
        break;
      }
    }
  }
  const uint8_t* data = payload->data();
  size_t size = payload->size();
  if (segment.name == kSegmentObj) {
    // An "obj" payload without the prefix byte, or with nothing after it, is treated as empty.
    if (size < 2 || data[0] != kDatObjPrefix) {
      size = 0;
    } else {
      ++data;
      --size;
    }
  }
  if (size == 0) {
    // The level's data comes from outside the container under its name.
    auto* holder = dynamic_cast<ModelLodHolder*>(param->resource);
    const ModelLodRecord* record = holder != nullptr ? holder->GetLodRecord() : nullptr;
    // With no bytes to decode, the segment succeeds without its parser being called, provided the
    // record has a name for the chosen level.
    return lod != kDatNoLod && record != nullptr && record->HasNamedLod(lod);
  }
  param->bytes = data;
  // The cast cannot overflow: the payload was copied out of a container whose own size fits an
  // int32_t.
  param->byte_count = static_cast<int32_t>(size);
  // Set anew for each segment, replacing the caller's value. The cast is unchecked, so a non-null
  // auxiliary pointer must be a ModelParserParam.
  if (auto* options = static_cast<ModelParserParam*>(param->auxiliary)) options->flip_z = segment.flip != 0;
  return found->second->Parse(param) != nullptr;
}

}  // namespace md
