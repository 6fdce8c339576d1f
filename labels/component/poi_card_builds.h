// Where the POI cards of point labels are built. A view's POI card pass
// (labels/point/view_poi_card_pass.h) queues the build a label asks for and
// gives the label's card its layouts once the label pass is over; a label
// without a pass builds its card on the spot.
//
// Logic thread.
#pragma once

#include <memory>
#include <string>

#include "map_modules/components/card_poi/poi_card_style_reader.h"
#include "map_modules/components/map_card_component.h"

namespace veld {

struct CardBindingRecord;

// A label's queued card: the card the build's layouts go to, and whether
// they went. The pass keeps it weakly: a label gone before the pass ended
// gets nothing.
struct PoiCardTicket {
  vitrel::SmartPtr<CMapCardComponent> card;
  bool built = false;
};

class PoiCardBuilds {
 public:
  virtual ~PoiCardBuilds() = default;
  // Queues the card of `poi` for the ticket's card with the label's bound
  // template values (`binding`, may be null); false when nothing was
  // queued.
  virtual bool queue(const PoiCardStyleSetRef& poi, const CardBindingRecord* binding,
                     const std::shared_ptr<PoiCardTicket>& ticket) = 0;
};

}  // namespace veld
