package com.orvo.api.maps.model;

import java.util.List;

/** One glTF (or binary glTF) model at a position. */
public class GLTFOverlayOptions extends BaseOptions {
    public LatLng mLatLng;
    public double mZDegree;
    public double mXDegree;
    public double mYDegree;
    public double mAltitude;
    public double mScale = 1;
    public byte[] mModelData;
    public List<GLTFResourceIterm> mUriResources;
    public BitmapDescriptor infoWindowView;
    public boolean isClick;
    public int currentAnimationIndex;
    public float minZoom = 3f;
    public float maxZoom = 20f;
    public boolean isGlbFormat;
    public float zIndex;

    public GLTFOverlayOptions() {
        super("GLTFOverlayOptions");
    }
}
