package com.orvo.api.maps.model;

/** What the map's style asks the application to draw: a symbol of a kind, colour, size and text. */
public class ImageOptions {
    public int type;
    public int color;
    public double[] rgba;
    public float radius;
    public int fontSize;
    public String content;

    public ImageOptions() {}
}
