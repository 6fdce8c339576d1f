package com.orvo.api.maps.model.orvo3dmodeltile;

/** The ARGB colour of one feature type. */
public class Orvo3DTileBuildingColor {
    public String type;
    public int color;
}
