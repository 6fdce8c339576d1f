// Table and column names of the stores, per data type: offline files and
// online (cached) files. A column entry may list several columns separated
// by ", " and carry an alias, exactly as the stores' queries use them.
#pragma once

#include <stdint.h>

namespace veld {

// One row per data type. The constructor of DataTableNameHelper copies each pointer into a
// std::string, so a missing name must be written as "" and not as a null pointer.
struct DataTableNames {
  // Used unchecked as the index into the helper's vectors, so it must stay below
  // kDataTypeTableEntries; a second row with the same number would overwrite the first.
  int32_t dataType;
  // Several types may share a table and differ only in the value column: 24 to 27 all read "ftd"
  // by key "ai".
  const char* offlineTable;
  // May be a list, as for type 11 with "auk, djt, eii", so it is query text and not always a
  // single identifier.
  const char* offlineValueColumns;
  // Can be a list ("bti, cpi") and can be empty although the table is named, as for types 17, 18
  // and 19.
  const char* offlineKeyColumn;
  // Empty for a type with offline names only, such as 16.
  const char* onlineTable;
  // Can differ from the offline columns of the same type: type 62 has "ftt" offline and "gtt"
  // online.
  const char* onlineValueColumn;
  const char* onlineKeyColumn;
};

// Every data type not listed has no names.
constexpr DataTableNames kDataTableNames[] = {
    {1, "bb", "dst", "ati", "bms", "dst", "ati"},
    {2, "bb", "brt", "ati", "bmr", "brt", "ati"},
    {4, "bb", "cpt", "ati", "bmp", "cpt", "ati"},
    {8, "drt", "c", "a", "drt", "c", "a"},
    {9, "erat", "c", "a", "erat", "c", "a"},
    {10, "cgg", "agi, bur as updateRegionId", "agi", "cgg", "c", "agi"},
    {11, "ajfl", "auk, djt, eii", "bti, cpi", "", "", ""},
    {12, "bjtl", "eai, dpl", "bti, cpi, auk", "", "", ""},
    {13, "bji", "bid", "aii", "", "", ""},
    {14, "bpcc", "bbd", "ai", "", "", ""},
    {15, "bpca", "bbd", "ai", "", "", ""},
    {16, "PreCalcAlongPathTileTable", "blobData", "id", "", "", ""},
    {17, "ch", "ahi", "", "", "", ""},
    {18, "eup", "acc, bvi, cn, dp, emd", "", "", "", ""},
    {19, "gar", "ari, barc", "", "", "", ""},
    {22, "bpd", "cdb", "ai", "", "", ""},
    {23, "erd", "cdb", "ai", "", "", ""},
    {24, "ftd", "bti", "ai", "", "", ""},
    {25, "ftd", "cbb", "ai", "", "", ""},
    {26, "ftd", "erb", "ai", "", "", ""},
    {27, "ftd", "fbb", "ai", "", "", ""},
    {28, "crg", "cdb", "ai", "", "", ""},
    {29, "crgp", "cdb", "ai", "", "", ""},
    {30, "drt", "cdb", "ai", "", "", ""},
    {33, "fad", "bad", "atpi", "", "", ""},
    {36, "lndsTileTable", "ndsData", "id", "", "", ""},
    {53, "", "", "", "br", "brt", "ati"},
    {54, "", "", "", "bmrt", "hrtt", "ati"},
    {57, "", "", "", "bcl", "bcli", "als"},
    {58, "", "", "", "brd", "crt", "adk"},
    {59, "", "", "", "cipd", "cipdt", "api"},
    {60, "", "", "", "cipr", "ciprt", "api"},
    {62, "bb", "ftt", "ati", "bmt", "gtt", "ati"},
    {63, "bb", "ebt", "ati", "bmb", "fbt", "ati"},
    {64, "", "", "", "bmd", "jdt", "ati"},
    {65, "", "", "", "bmsr", "ksrt", "ati"},
    {66, "", "", "", "bmss", "lsst", "ati"},
    {68, "", "", "", "bmsi", "bsit", "ati"},
    {69, "", "", "", "bmbi", "bbit", "ati"},
    {70, "", "", "", "bmimi", "bimit", "ati"},
    {71, "", "", "", "bmimd", "bimdt", "ati"},
    {72, "", "", "", "ms", "bst", "ati"},
    {73, "", "", "", "mtd", "btdt", "ati"},
    {74, "", "", "", "mtn", "btnt", "ati"},
    {76, "", "", "", "msh", "bsht", "ati"},
    {108, "", "", "", "brd", "crt", "adk"},
    {110, "", "", "", "bmcti", "bcti", "ati"},
    {111, "", "", "", "bmctd", "bctt", "ati"},
    {112, "", "", "", "bmcsi", "bcsi", "ati"},
    {113, "", "", "", "bmcsd", "bcst", "ati"},
    {115, "", "", "", "bmcii", "bcii", "ati"},
    {116, "", "", "", "bmcid", "bcit", "ati"},
    {117, "", "", "", "bmcipi", "bcipi", "ati"},
    {118, "", "", "", "bmcipd", "bcipt", "ati"},
};

}  // namespace veld
