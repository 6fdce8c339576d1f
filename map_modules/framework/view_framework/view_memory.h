// What a map view's render framework holds, as rows of a memory table: the
// render targets of each of its pipelines and the tile tables of its tile
// scenes (tiles kept, and the capacity each table evicts at).
#pragma once

namespace vitrel {
class Framework;
class MemoryTable;
}  // namespace vitrel

namespace veld {

// Logic thread of the view, between frames. Pipelines after the first are
// prefixed "pipeline <n>: "; a tile table is "tiles of data type <t>"
// (entries and capacity). Nothing for a null framework or table.
void CollectFrameworkMemory(vitrel::Framework* framework, vitrel::MemoryTable* table);

}  // namespace veld
