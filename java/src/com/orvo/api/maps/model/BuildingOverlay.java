package com.orvo.api.maps.model;

import java.util.List;

/** Custom extruded buildings. */
public class BuildingOverlay {
    /** Every building group of the overlay, with the overlay's own visibility and z-index. */
    public static class BuildingOverlayTotalOptions extends BaseOptions {
        public List<BuildingOverlayOptions> allOptionList;
        public boolean isVisible = true;
        public float zIndex;

        public BuildingOverlayTotalOptions() {
            super("BuildingOptions");
        }
    }
}
