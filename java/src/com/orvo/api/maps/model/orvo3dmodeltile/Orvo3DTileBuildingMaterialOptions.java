package com.orvo.api.maps.model.orvo3dmodeltile;

/** The material of one feature type. */
public class Orvo3DTileBuildingMaterialOptions {
    public String type;
    public float metallicFactor;
    public float roughnessFactor;
}
