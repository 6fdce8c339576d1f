// Linked GL programs that the render systems of one share group, drawing on
// one thread, link once and use together.
//
// A linked program is a name of every context of the share group, and most
// of a software driver's memory for a map's shaders sits in its linked
// programs. So a program wrapper that is about to link two stages asks here
// first: a program of the same stage sources and the same parameter layout,
// linked by a member of its render system's share group on the same render
// thread, is used as it is. The entry counts its users; the last one to go
// deletes the GL program (in its own context, a context of the group).
//
// What a GL program keeps besides its code is per program object, so shared
// by every user: the plain uniform values, the texture unit of each sampler
// and the binding point of each uniform block. The units and binding points
// follow from the parameter layout, which is part of the key, so every user
// sets the same ones. Uniform values differ between users: the entry
// remembers which user uploaded last, and a user that draws after another
// one uploads all of its values again (TakeTurn).
//
// Compiled stages go the same way: a stage of the same kind and source text
// that a member compiled is used as it is (a GL shader keeps nothing that
// changes after its compile), so an extra map compiles no stage that
// another map of its group and thread compiled.
//
// Members on two threads never share an entry: uniform uploads and draws of
// two threads on one program would interleave. Members whose render thread
// is not known yet, or in no group, share nothing.
//
// The list is guarded by one lock, taken when a program is linked or
// deleted; TakeTurn, on the draw path, takes none (an entry is used on its
// thread only).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/system/render_share_group.h"

namespace vitrel {

class RenderSystem;

// What two program wrappers must agree on to use one linked GL program
// (or two stages to use one compiled GL shader).
struct OGLSharedProgramKey {
  // 0 for a linked program, else the GL type of a compiled stage (whose
  // source goes in the vertex fields; the pixel fields and layout stay 0).
  uint32_t object = 0;
  uint64_t vertex_source = 0;  // source key of the vertex stage (ProgramSourceKey)
  uint64_t pixel_source = 0;
  uint32_t vertex_size = 0;  // source lengths in bytes
  uint32_t pixel_size = 0;
  // Digest of the names, kinds and order of both stages' parameter tables
  // and texture slots: it fixes the binding points and texture units.
  uint64_t layout = 0;
  int32_t version = 0;  // the render system version (what the tables resolve to)

  bool operator==(const OGLSharedProgramKey& o) const {
    return object == o.object && vertex_source == o.vertex_source && pixel_source == o.pixel_source &&
           vertex_size == o.vertex_size && pixel_size == o.pixel_size && layout == o.layout && version == o.version;
  }
};

struct OGLSharedProgram {
  SmartPtr<RenderShareGroup> group;  // held: the key's group stays one object
  uint64_t thread = 0;
  OGLSharedProgramKey key;
  uint32_t name = 0;  // the GL program (or shader)
  int32_t users = 0;  // guarded by the list lock
  // The user whose uniform values the program holds now (render thread).
  const void* last_user = nullptr;
};

class OGLSharedPrograms {
 public:
  // The entry of `key` in the group and on the thread of `render_system`,
  // with one more user; null when there is none (or the render system
  // shares nothing).
  static OGLSharedProgram* Acquire(const RenderSystem* render_system, const OGLSharedProgramKey& key);
  // Lists GL program `name`, just linked by `render_system`, under `key`
  // with one user; null (nothing listed) when the render system shares
  // nothing, `name` is 0, or an entry of the key is listed already.
  static OGLSharedProgram* Publish(const RenderSystem* render_system, const OGLSharedProgramKey& key, uint32_t name);
  // A user lets go of `entry` (null: nothing). True when it was the last:
  // the entry is gone and the caller deletes the GL object.
  static bool Release(OGLSharedProgram* entry);
  // Called by `user` before it uploads uniforms into the program: true when
  // another user uploaded last (so every value must be uploaded again); the
  // entry then remembers `user`.
  static bool TakeTurn(OGLSharedProgram* entry, const void* user) {
    if (entry == nullptr || entry->last_user == user) return false;
    entry->last_user = user;
    return true;
  }
  // Entries listed now (tests).
  static size_t LiveCount();
};

}  // namespace vitrel
