package com.orvo.api.maps.model;

/** One OBJ model at a position; {@code isModeltUpdate} asks the engine to take the model data. */
public class GL3DModelOptions extends BaseOptions {
    public float rotate;
    public LatLng latLng;
    public boolean isModeltUpdate;
    public String modelData;
    public BitmapDescriptor bitmapDescriptor;
    public int fixedLength;
    public double altitude;
    public boolean fixedDisplaySizeEnabled;
    public double fixedDisplaySizeX;
    public double fixedDisplaySizeY;
    public boolean visibile = true;
    public String title;
    public String snippet;
    public int zIndex;

    public GL3DModelOptions() {
        super("GL3DModelOptions");
    }
}
