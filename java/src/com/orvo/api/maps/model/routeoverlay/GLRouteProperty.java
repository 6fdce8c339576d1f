package com.orvo.api.maps.model.routeoverlay;

/** The look of one route item: markers, colours, widths, texture coordinates and switches. */
public class GLRouteProperty {
    public int mapRouteTexture;
    public int fillMarker;
    public int simple3DFillMarker;
    public int borderMarker;
    public int fillColor;
    public int borderColor;
    public int selectFillColor;
    public int unSelectFillColor;
    public int selectBorderColor;
    public int unSelectBorderColor;
    public int pointDistance;
    public int priority;
    public int mLineWidth;
    public int mBorderLineWidth;
    public float mX1;
    public float mY1;
    public float mX2;
    public float mY2;
    public float mTextureLen;
    public float mSimple3DX1;
    public float mSimple3DY1;
    public float mSimple3DX2;
    public float mSimple3DY2;
    public float mSimple3DTextureLen;
    public float mCapX1;
    public float mCapY1;
    public float mCapX2;
    public float mCapY2;
    public String lineBorderQuery;
    public String lineFillQuery;
    public int lineWidthType;
    public boolean isLineExtract;
    public boolean isCanCovered;
    public boolean isUseColor;
    public boolean isUseCap;
    public boolean isUsePoint;
    public boolean mShowArrow;
    public boolean needColorGradient;
    public boolean clickable;
}
