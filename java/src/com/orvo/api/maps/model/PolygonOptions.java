package com.orvo.api.maps.model;

import java.util.List;

/** A filled area through points, with holes. */
public class PolygonOptions extends BaseOptions {
    /** Which of the outline and the holes changed since the last read. */
    public static class PolygonUpdateFlags extends BaseUpdateFlags {
        public boolean isPointsUpdated;
        public boolean isHoleOptionsUpdated;
    }

    public List<LatLng> points;
    public float strokeWidth = 10.0f;
    public int strokeColor = 0xFF000000;
    public int fillColor;
    public float zIndex;
    public boolean isVisible = true;
    public List<BaseHoleOptions> holeOptions;
    public boolean isUsePolylineStroke = true;
    public int dottedLineType = -1;
    public int nLineCapType;
    public int nLineJoinType;
    public PolygonUpdateFlags updateFlags = new PolygonUpdateFlags();

    public PolygonOptions() {
        super("PolygonOptions");
        super.updateFlags = updateFlags;
    }

    @Override
    public BaseUpdateFlags getUpdateFlags() {
        return updateFlags;
    }
}
