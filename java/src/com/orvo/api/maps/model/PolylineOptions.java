package com.orvo.api.maps.model;

import java.util.List;

/** A line through points, with its colours, textures, dashes, joins and caps. */
public class PolylineOptions extends BaseOptions {
    /** Which lists changed since the last read. */
    public static class PolylineUpdateFlags extends BaseUpdateFlags {
        public boolean isPointsUpdated;
        public boolean isCustomIndexesUpdated;
        public boolean isCustomTextureListUpdated;
        public boolean isColorValuesUpdated;
        public boolean footPrintBDUpdate;
        public boolean eraseUpdate;
    }

    public List<LatLng> points;
    public float width = 10.0f;
    public int color = 0xFF000000;
    public float zIndex;
    public boolean isVisible = true;
    public BitmapDescriptor customTexture;
    public List<BitmapDescriptor> customTextureList;
    public boolean isUseTexture = true;
    public boolean isGeodesic;
    public boolean isDottedLine;
    public boolean isGradient;
    public float transparency = 1.0f;
    public boolean isAboveMaskLayer;
    public int dottedLineType = -1;
    public int nLineCapType = 3;
    public int nLineJoinType;
    public float shownRatio = -1.0f;
    public float shownRangeBegin = -1.0f;
    public float shownRangeEnd = -1.0f;
    public BitmapDescriptor footPrintTexture;
    public float footPrintGap;
    public boolean eraseVisible;
    public int eraseColor;
    public BitmapDescriptor eraseTexture;
    public int[] jniColorValues;
    public int[] jniCustomIndexes;
    public float shownPolylineRangeBegin = -1.0f;
    public float shownPolylineRangeEnd = -1.0f;
    public boolean showPolylineRangeEnable;
    public PolylineUpdateFlags updateFlags = new PolylineUpdateFlags();
    public boolean useEngine;
    public boolean reducePoint = true;

    public PolylineOptions() {
        super("PolylineOptions");
        super.updateFlags = updateFlags;
    }

    @Override
    public BaseUpdateFlags getUpdateFlags() {
        return updateFlags;
    }
}
