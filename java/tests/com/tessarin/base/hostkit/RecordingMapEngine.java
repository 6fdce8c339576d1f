package com.tessarin.base.hostkit;

import com.orvo.api.maps.model.BitmapDescriptor;
import com.tessarin.base.qx.tarn.GLMapEngine;
import com.tessarin.base.qx.tarn.MapPoi;
import com.tessarin.base.qx.tarn.OrvoAppRequestParam;
import com.tessarin.base.qx.tarn.bean.InitStorageParam;
import com.tessarin.base.qx.tarn.bean.TileProviderInner;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * A map engine that notes every call the native side makes into it and answers with what a test set.
 * Native tests read {@link #calls} and the last objects received.
 */
public class RecordingMapEngine extends GLMapEngine {
    /** One line per call, in order. */
    public final List<String> calls = new ArrayList<>();

    public byte[] charBitmap;
    public byte[] charsWidths;
    public byte[] mapResource;
    public TileProviderInner tileProvider;
    public InitStorageParam storageParam;
    public BitmapDescriptor terrainImage;
    public List<BitmapDescriptor> skyBoxImages;
    public int requestId;
    /** Throws from requireMapResource when set. */
    public boolean throwOnResource;

    public byte[] lastIndoor;
    /** The last building activity as a host reads it (null for none or bytes it cannot read). */
    public IndoorActivityRecord lastIndoorRecord;
    public MapPoi lastPoi;
    public OrvoAppRequestParam lastAppRequest;
    public int[] lastCharacters;

    /** When set, onMapRender signals {@link #renderEntered} and waits for {@link #renderRelease}. */
    public volatile boolean blockRender;
    public final CountDownLatch renderEntered = new CountDownLatch(1);
    public final CountDownLatch renderRelease = new CountDownLatch(1);

    private synchronized void note(String call) {
        calls.add(call);
    }

    public synchronized String[] takeCalls() {
        String[] out = calls.toArray(new String[0]);
        calls.clear();
        return out;
    }

    @Override
    public void cancelRequireMapData(Object key) {
        note("cancelRequireMapData " + key);
    }

    @Override
    public byte[] requireCharBitmap(int engineId, int character, int fontSize) {
        note("requireCharBitmap " + engineId + " " + character + " " + fontSize);
        return charBitmap;
    }

    @Override
    public byte[] requireCharsWidths(int engineId, int[] characters, int count, int fontSize) {
        note("requireCharsWidths " + engineId + " " + count + " " + fontSize);
        lastCharacters = characters;
        return charsWidths;
    }

    @Override
    public byte[] requireMapResource(int engineId, String name) {
        note("requireMapResource " + engineId + " " + name);
        if (throwOnResource) {
            throw new IllegalStateException("no resource");
        }
        return mapResource;
    }

    @Override
    public void onMapRender(int engineId, int stage) {
        note("onMapRender " + engineId + " " + stage);
        if (blockRender) {
            renderEntered.countDown();
            try {
                renderRelease.await(120, TimeUnit.SECONDS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
            note("onMapRender left");
        }
    }

    @Override
    public void OnIndoorBuildingActivity(int engineId, byte[] building) {
        note("OnIndoorBuildingActivity " + engineId + " " + (building == null ? -1 : building.length));
        lastIndoor = building;
        lastIndoorRecord = IndoorActivityRecord.parse(building);
    }

    @Override
    public void onMapPOIClick(MapPoi poi) {
        note("onMapPOIClick " + poi.name);
        lastPoi = poi;
    }

    @Override
    public void onMapBlandClick(double x, double y) {
        note("onMapBlandClick " + x + " " + y);
    }

    @Override
    public void onOrvoAppResourceRequest(OrvoAppRequestParam request) {
        note("onOrvoAppResourceRequest " + request.url);
        lastAppRequest = request;
    }

    @Override
    public TileProviderInner getTerrainTileProvider() {
        note("getTerrainTileProvider");
        return tileProvider;
    }

    @Override
    public InitStorageParam getStorageInitParam() {
        note("getStorageInitParam");
        return storageParam;
    }

    @Override
    public BitmapDescriptor getDefaultTerrainImage() {
        note("getDefaultTerrainImage");
        return terrainImage;
    }

    @Override
    public List<BitmapDescriptor> getSkyBoxImages() {
        note("getSkyBoxImages");
        return skyBoxImages;
    }

    @Override
    public int generateRequestId() {
        note("generateRequestId");
        return requestId;
    }
}
