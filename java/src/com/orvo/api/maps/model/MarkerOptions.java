package com.orvo.api.maps.model;

import java.util.List;

/** A point overlay showing one icon or a sequence of icons. */
public class MarkerOptions extends BaseOptions {
    /** Which of the position and the icon list changed since the last read. */
    public static class MarkerUpdateFlags extends BaseUpdateFlags {
        public boolean latlngUpdate;
        public boolean gpsLatLngUpdate;
        public boolean bitmapDescriptorsUpdate;
    }

    public LatLng latLng;
    public LatLng gpsLatLng;
    public String title;
    public String snippet;
    public float anchorU = 0.5f;
    public float anchorV = 1.0f;
    public float zIndex;
    public boolean isDraggable;
    public boolean isVisible = true;
    public float altitude;
    public int offsetX;
    public int offsetY;
    public List<BitmapDescriptor> bitmapDescriptors;
    public int period = 20;
    public boolean isGps;
    public boolean isFlat;
    public boolean isRotatingMode;
    public float angleOffset;
    public int screenX;
    public int screenY;
    public boolean isViewMode;
    public float alpha = 1.0f;
    public boolean autoOverturn;
    public boolean infoWindowEnabled = true;
    public int dispLevel;
    public float rotate;
    public boolean isBelowMaskLayer;
    public boolean isOpenCollisionDetection;
    public MarkerUpdateFlags updateFlags = new MarkerUpdateFlags();

    public MarkerOptions() {
        super("MarkerOptions");
        super.updateFlags = updateFlags;
    }

    @Override
    public BaseUpdateFlags getUpdateFlags() {
        return updateFlags;
    }
}
