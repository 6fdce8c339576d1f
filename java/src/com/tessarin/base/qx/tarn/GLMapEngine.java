package com.tessarin.base.qx.tarn;

import android.graphics.Bitmap;
import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.LatLng;
import com.orvo.api.maps.model.PoiFilter;
import com.tessarin.base.qx.tarn.bean.InitStorageParam;
import com.tessarin.base.qx.tarn.bean.TileProviderInner;
import java.util.List;

/**
 * The map engine's entry points. Every native is static: it takes the engine
 * id and the native handle that {@link #nativeCreateOrvoInstance} returned
 * (a handle of 0 makes a native do nothing and answer its neutral value).
 */
public class GLMapEngine {
    // Process set-up, map creation, frames and teardown.
    public static native void nativeInitParam(String dataRoot, String s2, String s3, String offlinePath,
            String s5, String s6, String s7, String s8, String s9, String s10, int i1, int language,
            LatLng location);
    public static native long nativeCreateOrvoInstance(int engineKind, boolean flag, float f1, float f2, float f3);
    public static native void nativeInitContourLineOptions(long handle, boolean enabled);
    public static native void nativeInitOrvoEngineCallback(long handle, Object callback);
    /** Installs the application's behaviour tracker for every map of the process; null removes it. */
    public static native void nativeSetBehaviorTracker(BehaviorTracker tracker);
    public static native void nativeCreateOrvoEngineWithFrame(long handle, int engineId, int i2, int i3, int width,
            int height, int i6, int i7, int i8);
    public static native void nativeRenderOrvo(long handle, int deviceId);
    public static native void nativePostRenderOrvo(long handle, int deviceId);
    public static native void nativeSetRenderFlags(int engineId, long handle, boolean flag);
    public static native boolean nativeIsEngineCreated(long handle, int engineId);
    public static native void nativeMainThreadTrigger(int engineId, long handle);
    public static native long nativeGetNativeMapController(int engineId, long handle);
    public static native long nativeGetCurrentMapState(int engineId, long handle);
    public static native void nativeDestroyCurrentState(int engineId, long handle, long state);
    public static native void nativePushRendererState(int engineId, long handle);
    public static native void nativePopRenderState(int engineId, long handle);
    public static native void nativeDestroy(long handle);
    public static native void nativeSetMapOptRecordState(int engineId, long handle, boolean enabled);
    public static native void nativeClearMapDataCache();
    public static native String nativeGetMapSDKVersion();
    public static native String nativeGetMapSDKDeps();

    // Content switches.
    public static native void nativeSetStyleChangeGradualEnable(int engineId, long handle, boolean on);
    public static native void nativeSetRoadArrowEnable(int engineId, long handle, boolean on);
    public static native void nativeSetTrafficEnable(int engineId, long handle, boolean on);
    public static native void nativeSetLabelEnable(int engineId, long handle, boolean on);
    public static native void nativeSetAllContentEnable(int engineId, long handle, boolean on);
    public static native void nativeSetBuildingEnable(int engineId, long handle, boolean on);
    public static native void nativeSetIndoorEnable(int engineId, long handle, boolean on);
    public static native void nativeSetOfflineDataEnable(int engineId, long handle, boolean on);
    public static native void nativeSetHighlightSubwayEnable(int engineId, long handle, boolean on);
    public static native void nativeSetBuildingTextureEnable(int engineId, long handle, boolean on);
    public static native void nativeSetOpenLayerEnable(int engineId, long handle, boolean on);
    public static native void nativeSetMapContentShowRoad(int engineId, long handle, boolean on);
    public static native void nativeSetI18nPoiLocalLanguage(int engineId, long handle, boolean on);

    // Parameters, modes and view state.
    public static native void nativeSetParameter(int engineId, long handle, int paramId, int v1, int v2, int v3,
            int v4);
    public static native boolean nativeSetMapModeAndStyle(int engineId, long handle, int[] modeAndStyle);
    public static native int[] nativeGetMapModeState(int engineId, long handle, boolean flag);
    public static native void nativeSetSrvViewStateBoolValue(int engineId, long handle, int state, boolean value);
    public static native boolean nativeGetSrvViewStateBoolValue(int engineId, long handle, int state);
    public static native void nativeSetServiceViewRect(int engineId, long handle, int r1, int r2, int r3, int r4,
            int r5, int r6);
    public static native void nativeSetProjectionCenter(int engineId, long handle, float x, float y);
    public static native void nativeSetMapBackgroundColor(int engineId, long handle, float r, float g, float b,
            float a);
    public static native void nativeSetRenderListenerStatus(int engineId, long handle, boolean listening);
    public static native void nativeSetNaviLabelEnable(int engineId, long handle, boolean on, int a, int b);

    // Data, textures and styles.
    public static native void nativeInitOpenLayer(int engineId, long handle, byte[] data);
    public static native void nativeSetSkyTexture(int engineId, long handle, byte[] image);
    public static native void nativeSetSetBackgroundTexture(int engineId, long handle, byte[] image);
    public static native void nativeSetCustomStyleTexture(int engineId, long handle, byte[] image);
    public static native boolean nativeCheckCustomStyleData(int engineId, long handle, byte[] data);
    public static native void nativeSetCustomStyleData(int engineId, long handle, byte[] first, byte[] second);
    public static native void nativeSetCustomThirdLayerStyle(int engineId, long handle, String style);
    public static native void nativeSetVectorOverlayPath(int engineId, long handle, String path);
    public static native void nativeSetTrafficTextureAllInOne(int engineId, long handle, byte[] image);
    public static native void nativeSetTrafficTexture(int engineId, long handle, byte[] image, int n, int c1, int c2,
            int c3, int c4, int c5);
    public static native void nativeSetIndoorBuildingToBeActive(int engineId, long handle, String a, int b,
            String c);

    // Gestures, location and language.
    public static native void nativeAddGestureSingleTapMessage(int engineId, long handle, float x, float y);
    public static native void nativeSetCurrentLocation(int engineId, long handle, LatLng location);
    public static native void nativeSwitchLanguage(int engineId, long handle, String language);

    // Native overlays, textures, screenshots, tiles and filters.
    public static native long nativeCreateOverlay(int engineId, long handle, int type);
    public static native void nativeDestroyOverlay(int engineId, long overlay);
    public static native long nativeGetGlOverlayMgrPtr(int engineId, long handle);
    public static native String nativeAddNativeOverlay(int engineId, long handle, int type, String params);
    public static native void nativeUpdateNativeArrowOverlay(int engineId, long handle, String id, int[] xs,
            int[] ys, int i1, int i2, int i3, int i4, int i5, int i6, float width, boolean flag);
    public static native void nativeRemoveNativeOverlay(int engineId, long handle, String id);
    public static native void nativeRemoveNativeAllOverlay(int engineId, long handle);
    public static native int nativeCreateTextureFromImage(int engineId, long handle, Bitmap bitmap, float anchorX,
            float anchorY);
    public static native boolean nativeAddOverlayTexture(int engineId, long handle, int textureId, int kind,
            Bitmap bitmap);
    public static native int[] nativeGetScreenShot(int engineId, long handle, int x, int y, int width, int height);
    public static native void nativeGetCurTileIDs(int engineId, long handle, int[] out, int capacity);
    public static native int nativeHideBuildings(int engineId, long handle, LatLng[] polygon);
    public static native void nativeShowHideBuildings(int engineId, long handle, int id);
    public static native void nativeAddPoiFilter(int engineId, long handle, PoiFilter filter);
    public static native void nativeRemovePoiFilter(int engineId, long handle, String keyName);
    public static native void nativeClearPoiFilter(int engineId, long handle);

    // Calls from the engine (through its callback adaptor), on the engine's
    // threads. The defaults answer nothing; the SDK's map engine serves them.
    public void cancelRequireMapData(Object key) {}

    public byte[] requireCharBitmap(int engineId, int character, int fontSize) {
        return null;
    }

    public byte[] requireCharsWidths(int engineId, int[] characters, int count, int fontSize) {
        return null;
    }

    public byte[] requireMapResource(int engineId, String name) {
        return null;
    }

    public void onMapRender(int engineId, int stage) {}

    public void OnIndoorBuildingActivity(int engineId, byte[] building) {}

    public void onMapPOIClick(MapPoi poi) {}

    public void onMapBlandClick(double x, double y) {}

    public void onOrvoAppResourceRequest(OrvoAppRequestParam request) {}

    public TileProviderInner getTerrainTileProvider() {
        return null;
    }

    public InitStorageParam getStorageInitParam() {
        return null;
    }

    public BitmapDescriptor getDefaultTerrainImage() {
        return null;
    }

    public List<BitmapDescriptor> getSkyBoxImages() {
        return null;
    }

    public int generateRequestId() {
        return 0;
    }
}
