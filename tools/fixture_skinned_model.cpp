// fixture_skinned_model DIR: writes the skinned glTF fixture in its three
// forms into DIR (made when missing) as skinned_plain.glb,
// skinned_quantised.glb and skinned_meshopt.glb, and the skeleton model
// fixture (three bones, one texture, two clips) as skeleton_bar.ske, lit
// physically (a normal map and an ORM texture, also written as
// skeleton_bar_normal.png and skeleton_bar_orm.png) as skeleton_bar_lit.ske
// and in the old flat form as skeleton_bar_old.dat, the UV-scrolling plane's pack
// as uv_plane.dat, the IBL pack as ibl_pack.zip and the sky-like one of
// the lit skeleton as sky_ibl_pack.zip. The same files every
// time.
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "devkit/model_fixture/model_packs.h"
#include "devkit/model_fixture/skeleton_model.h"
#include "devkit/model_fixture/skinned_gltf.h"

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = bytes.empty() ? nullptr : fopen(path.c_str(), "wb");
  const bool ok = f != nullptr && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f == nullptr || fclose(f) != 0 || !ok) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fixture_skinned_model DIR\n");
    return 2;
  }
  if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  int written = 0;
  for (model_fixture::SkinnedGltfForm form :
       {model_fixture::SkinnedGltfForm::kPlain, model_fixture::SkinnedGltfForm::kQuantised,
        model_fixture::SkinnedGltfForm::kMeshopt}) {
    const std::string bytes = model_fixture::MakeSkinnedGltf(form);
    const std::string path = std::string(argv[1]) + "/" + model_fixture::SkinnedGltfFileName(form);
    if (!WriteFile(path, bytes)) return 1;
    ++written;
  }
  const std::vector<uint8_t> skeleton = model_fixture::MakeSkeletonFixtureFile();
  if (!WriteFile(std::string(argv[1]) + "/" + model_fixture::kSkeletonFixtureFileName,
                 std::string(skeleton.begin(), skeleton.end()))) {
    return 1;
  }
  ++written;
  // The fixture lit physically: its normal map and ORM texture beside it.
  const std::vector<uint8_t> lit = model_fixture::MakeSkeletonFixtureLitFile();
  if (!WriteFile(std::string(argv[1]) + "/" + model_fixture::kSkeletonLitFileName,
                 std::string(lit.begin(), lit.end())) ||
      !WriteFile(std::string(argv[1]) + "/skeleton_bar_normal.png", model_fixture::MakeSkeletonLitNormalPng()) ||
      !WriteFile(std::string(argv[1]) + "/skeleton_bar_orm.png", model_fixture::MakeSkeletonLitOrmPng())) {
    return 1;
  }
  ++written;
  const std::vector<uint8_t> old = model_fixture::DeflateBytes(model_fixture::MakeOldSkeletonFile(1, 1));
  if (!WriteFile(std::string(argv[1]) + "/" + model_fixture::kOldSkeletonFixtureFileName,
                 std::string(old.begin(), old.end()))) {
    return 1;
  }
  ++written;
  int packs = 0;
  for (const auto& [name, bytes] : {std::make_pair(model_fixture::kUvPlaneFileName, model_fixture::MakeUvPlanePack()),
                                    std::make_pair(model_fixture::kIblPackFileName, model_fixture::MakeIblPack()),
                                    std::make_pair(model_fixture::kSkyIblPackFileName, model_fixture::MakeSkyIblPack()),
                                    std::make_pair(model_fixture::kObjHouseFileName, model_fixture::MakeObjHouse()),
                                    std::make_pair(model_fixture::kLodHouseFileName, model_fixture::MakeLodHouse())}) {
    if (!WriteFile(std::string(argv[1]) + "/" + name, std::string(bytes.begin(), bytes.end()))) return 1;
    ++packs;
  }
  printf("%d skinned models and %d packs and containers in %s\n", written, packs, argv[1]);
  return 0;
}
