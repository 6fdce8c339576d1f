package com.orvo.api.maps.model;

/** One source of a tile overlay: where its tiles come from and at which zooms. */
public class TileOverlaySource {
    public int id;
    public int type;
    public String url;
    public String attribute;
    public int minZoom;
    public int maxZoom;
    public boolean cacheEnabled;
}
