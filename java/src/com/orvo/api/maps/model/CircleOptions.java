package com.orvo.api.maps.model;

import java.util.List;

/** A circle of a radius in metres around a point, with holes. */
public class CircleOptions extends BaseOptions {
    /** Which of centre, radius and holes changed since the last read. */
    public static class CircleUpdateFlags extends BaseUpdateFlags {
        public boolean isCenterUpdated;
        public boolean isRadiusUpdated;
        public boolean isHoleOptionsUpdated;
    }

    public LatLng point;
    public double radius;
    public float strokeWidth = 10.0f;
    public int strokeColor = 0xFF000000;
    public int fillColor;
    public float zIndex;
    public boolean isVisible = true;
    public List<BaseHoleOptions> holeOptions;
    public int dottedLineType = -1;
    public boolean isUsePolylineStroke = true;
    public CircleUpdateFlags updateFlags = new CircleUpdateFlags();

    public CircleOptions() {
        super("CircleOptions");
        super.updateFlags = updateFlags;
    }

    @Override
    public BaseUpdateFlags getUpdateFlags() {
        return updateFlags;
    }
}
