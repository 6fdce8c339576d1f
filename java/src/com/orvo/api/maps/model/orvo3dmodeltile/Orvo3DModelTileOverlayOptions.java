package com.orvo.api.maps.model.orvo3dmodeltile;

import com.tessarin.base.qx.tarn.bean.TileProviderInner;
import java.util.List;

/**
 * 3D model tiles from the app's tile provider, with custom colours and materials per feature type, drawn while the
 * map's zoom is within {@code minZoom}..{@code maxZoom} (both included).
 */
public class Orvo3DModelTileOverlayOptions extends com.orvo.api.maps.model.BaseOptions {
    public TileProviderInner tileProviderInner;
    public float zIndex;
    public boolean visible = true;
    public List<Orvo3DTileBuildingColor> customBuildingColors;
    public List<Orvo3DTileBuildingMaterialOptions> customBuildingMaterialOptions;
    public float minZoom = 17f;
    public float maxZoom = 20f;

    public Orvo3DModelTileOverlayOptions() {
        super("Orvo3DModelTileOverlayOptions");
    }
}
