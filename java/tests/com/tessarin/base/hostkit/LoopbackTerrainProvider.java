package com.tessarin.base.hostkit;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.tessarin.base.qx.tarn.bean.TileSourceReq;
import java.util.ArrayList;
import java.util.List;

/**
 * An app's terrain tile provider as an app writes one: its sources are an elevation layer and the map-texture
 * layer, and every elevation tile is downloaded from the loopback tile server the test started as an
 * RGB-encoded DEM PNG and answered as a bitmap (see {@link LoopbackTileOverlayProvider}); a request of another
 * source is answered as failed.
 */
public class LoopbackTerrainProvider extends LoopbackTileOverlayProvider {
    private final int elevationSource;

    /**
     * Elevation of source {@code elevationId} (type {@code elevationType}) from {@code base}, levels
     * {@code minZoom} to {@code maxZoom}; the map textures are source {@code textureId} (type
     * {@code textureType}).
     */
    public LoopbackTerrainProvider(String base, int elevationId, int elevationType, int textureId, int textureType,
            int minZoom, int maxZoom) {
        super(base, true, "terrain-dem");
        this.elevationSource = elevationId;
        addSource(elevationId, elevationType, minZoom, maxZoom, false);
        addSource(textureId, textureType, minZoom, maxZoom, false);
    }

    @Override
    protected boolean downloads(TileSourceReq request) {
        return request.sourceType == elevationSource;
    }

    /**
     * The six faces of a sky (+x, -x, +y, -y, +z, -z; +z up), {@code side} pixels square: the side faces from
     * the horizon's colour at their lower half to the zenith's at their top, the top face the zenith's, the
     * bottom face the horizon's.
     */
    public static List<BitmapDescriptor> skyFaces(int side, int zenithRgb, int horizonRgb) {
        List<BitmapDescriptor> faces = new ArrayList<>();
        for (int face = 0; face < 6; ++face) {
            Bitmap bitmap = Bitmap.createBitmap(side, side, Bitmap.Config.ARGB_8888);
            byte[] row = new byte[side * 4];
            for (int y = 0; y < side; ++y) {
                // Rows top first: 1 at the top, 0 at the middle and below.
                double up = face == 4 ? 1.0 : face == 5 ? 0.0 : Math.max(0.0, 1.0 - 2.0 * y / (side - 1.0));
                for (int x = 0; x < side; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        int shift = 16 - 8 * c;
                        int zenith = (zenithRgb >> shift) & 0xff;
                        int horizon = (horizonRgb >> shift) & 0xff;
                        row[x * 4 + c] = (byte) Math.round(horizon + (zenith - horizon) * up);
                    }
                    row[x * 4 + 3] = (byte) 0xff;
                }
                bitmap.pixels().put(y * bitmap.getRowBytes(), row, 0, row.length);
            }
            faces.add(new BitmapDescriptor(bitmap, "sky-" + face));
        }
        return faces;
    }
}
