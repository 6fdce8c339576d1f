package com.tessarin.base.hostkit;

import com.orvo.api.maps.model.BitmapDescriptor;
import com.orvo.api.maps.model.ImageOptions;
import com.tessarin.base.orvo.mapcore.OrvoNativeGlOverlayLayer;
import com.tessarin.base.qx.tarn.OrvoAppRequestParam;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * An overlay layer whose call-backs answer what the test set and note each call. With {@code
 * release} set, getImagedData counts {@code entered} down and then waits for the release.
 */
public class RecordingOverlayLayer extends OrvoNativeGlOverlayLayer {
    public final List<String> calls = new ArrayList<>();
    public BitmapDescriptor builtIn;
    public BitmapDescriptor imaged;
    public BitmapDescriptor window;
    public BitmapDescriptor contents;
    public long offsetTime;
    public ImageOptions lastOptions;
    public OrvoAppRequestParam lastRequest;
    public volatile CountDownLatch entered;
    public volatile CountDownLatch release;

    public synchronized String[] takeCalls() {
        String[] out = calls.toArray(new String[0]);
        calls.clear();
        return out;
    }

    private synchronized void note(String call) {
        calls.add(call);
    }

    @Override
    public BitmapDescriptor getBuildInImageData(int imageId) {
        note("getBuildInImageData " + imageId);
        return builtIn;
    }

    @Override
    public BitmapDescriptor getImagedData(ImageOptions options) {
        note("getImagedData");
        lastOptions = options;
        CountDownLatch wait = release;
        if (wait != null) {
            entered.countDown();
            try {
                if (!wait.await(60, TimeUnit.SECONDS)) note("release timed out");
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        return imaged;
    }

    @Override
    public void getOrvoResource(OrvoAppRequestParam request) {
        note("getOrvoResource " + request.url + " contextId=" + request.contextId);
        lastRequest = request;
    }

    @Override
    public BitmapDescriptor getInfoWindow(String id) {
        note("getInfoWindow " + id);
        return window;
    }

    @Override
    public BitmapDescriptor getInfoContents(String id) {
        note("getInfoContents " + id);
        return contents;
    }

    @Override
    public long getInfoWindowUpdateOffsetTime(String id) {
        note("getInfoWindowUpdateOffsetTime " + id);
        return offsetTime;
    }

    @Override
    public void redrawInfoWindow() {
        note("redrawInfoWindow");
    }
}
