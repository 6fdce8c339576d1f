/*
 * Turns one parse job into finished tile records appended to the job's output list. DoParse
 * unpacks the job, and Parse resolves the height band, picks a builder and calls it repeatedly,
 * each round resuming at the building where the last one stopped. The builder is shared by all
 * rounds, while every round gets a fresh record with the same job-wide fields.
 */
#include "map_base/buildings/chapter/building_mesh_parser.h"

#include <utility>

#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

BuildingRoundingParams BuildingRoundingOf(const ::CoreUserParameter* user) {
  BuildingRoundingParams params;
  if (user == nullptr) return params;
  float values[3] = {0.0f, 0.0f, 0.0f};
  user->GetModelScaleParams(values);
  params.ratio = values[0];
  params.offset = values[1];
  params.max_radius = values[2];
  return params;
}

vitrel::Parser* CreateBuildingMeshParser() { return vitrel::MakeSmart<BuildingMeshParser>().Detach(); }

BuildingMeshParser::BuildingMeshParser() = default;
BuildingMeshParser::~BuildingMeshParser() = default;

// Returns the job even when Parse fails, so a non-null result does not mean that a record was
// added.
void* BuildingMeshParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr || param->auxiliary == nullptr) return nullptr;
  BuildingParseJob* job = static_cast<BuildingParseJob*>(param->auxiliary);
  Parse(GetCoreUserParameter(param->framework), job);
  return job;
}

std::unique_ptr<BuildingMeshBuilder> BuildingMeshParser::CreateBuilder(const BuildingParseJob& job) const {
  // This bit wins over the job's three switches, which are then ignored.
  if (job.flags & kBuildingJobTangentWalls) return std::make_unique<BuildingMeshBuilder2>();
  return std::make_unique<BuildingMeshBuilder>(job.edge_lines != 0, job.outline != 0, job.sharp_roof != 0);
}

bool BuildingMeshParser::Parse(const ::CoreUserParameter* user, BuildingParseJob* job) {
  if (job == nullptr || job->data == nullptr || job->output == nullptr) return false;
  int32_t band = -1;
  if (job->height_band_flag) {
    // A job that asks for a band fails without user parameters, before anything is built.
    band = user != nullptr ? user->GetZoomBand(job->building_height) : -1;
    if (band < 0) return false;
  }
  const BuildingRoundingParams rounding = BuildingRoundingOf(user);
  std::unique_ptr<BuildingMeshBuilder> builder = CreateBuilder(*job);

  // One record normally; a tile with more buildings than one record's
  // geometry can number continues in further records.
  bool kept = false;
  size_t next = 0;
  do {
    vitrel::SmartPtr<BuildingTileRecord> record = vitrel::MakeSmart<BuildingTileRecord>();
    record->style_id = job->style_id;
    record->id_a = job->id_a;
    record->id_b = job->id_b;
    record->building_ids = job->building_ids;
    record->flags_word = job->flags;
    record->extra = job->extra;
    record->height_band = band;
    record->height = job->building_height;
    builder->set_trim_height_scale(job->trim_height_scale);

    const size_t from = next;
    next = builder->BuildFrom(*job->data, rounding, record.Get(), from);
    // Guarantees progress: if a round starting at 5 returns 5, the next starts at 6, so the loop
    // cannot hang on one building.
    if (next <= from) next = from + 1;
    // In a do-while loop, continue still tests the condition, so an empty record is dropped and
    // later buildings are still tried.
    if (!record->primary || record->primary->primitives().empty()) continue;
    // Must precede the push, which moves the record away.
    record->ComputeVertexCounts();
    job->output->push_back(std::move(record));
    kept = true;
  } while (next < job->data->buildings.size());
  return kept;
}

}  // namespace maco
