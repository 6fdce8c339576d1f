package com.tessarin.base.hostkit;

import static org.junit.Assert.assertEquals;

import com.tessarin.base.qx.tarn.OrvoAppResourceItem;
import com.tessarin.base.qx.tarn.ResourceCallback;
import org.junit.BeforeClass;
import org.junit.Test;

/** The resource callback natives: the application's answer reaches the engine's request once. */
public class ResourceCallbackTest {
    @BeforeClass
    public static void loadLibraries() {
        HostKit.load();
    }

    private static OrvoAppResourceItem item(int type, int dataLength, long size) {
        OrvoAppResourceItem item = new OrvoAppResourceItem();
        item.resourceType = type;
        if (dataLength >= 0) {
            item.data = new byte[dataLength];
            for (int i = 0; i < dataLength; ++i) item.data[i] = (byte) (i + 1);
        }
        item.size = size;
        item.imageWidth = 7;
        item.imageHeight = 9;
        item.imageScale = 2.5f;
        item.preAlpha = true;
        return item;
    }

    @Test
    public void successCarriesTheItemWithItsTypeMappedAndItsSizeClamped() {
        // Java type, data length (-1: none), claimed size -> what arrives.
        Object[][] cases = {
            {3, 3, 3L, "success type=3 size=3 preAlpha=1 w=7 h=9 scale=2.500000 bytes=1,2,3,"},
            {6, 2, 2L, "success type=0 size=2 preAlpha=1 w=7 h=9 scale=2.500000 bytes=1,2,"},
            {4, 2, 100L, "success type=4 size=2 preAlpha=1 w=7 h=9 scale=2.500000 bytes=1,2,"},
            {1, -1, 50L, "success type=1 size=0 preAlpha=1 w=7 h=9 scale=2.500000 bytes="},
            {9, 1, 1L, "success type=0 size=1 preAlpha=1 w=7 h=9 scale=2.500000 bytes=1,"},
            {-3, 1, 1L, "success type=0 size=1 preAlpha=1 w=7 h=9 scale=2.500000 bytes=1,"},
        };
        for (Object[] c : cases) {
            long id = HostKit.newResourceRequest();
            new ResourceCallback(id).onSuccess(item((Integer) c[0], (Integer) c[1], (Long) c[2]));
            assertEquals(c[0] + "/" + c[1] + "/" + c[2], c[3], HostKit.resourceOutcomes(id));
        }
    }

    @Test
    public void sizeOneHundredOverSixtyBytesDeliversSixty() {
        long id = HostKit.newResourceRequest();
        new ResourceCallback(id).onSuccess(item(4, 60, 100L));
        String outcome = HostKit.resourceOutcomes(id);
        assertEquals("size=60", outcome.split(" ")[2]);
    }

    @Test
    public void onlyTheFirstAnswerArrives() {
        long id = HostKit.newResourceRequest();
        ResourceCallback callback = new ResourceCallback(id);
        callback.onFailed("");
        callback.onSuccess(item(1, 1, 1L));
        callback.onCancel();
        callback.onFailed("again");
        assertEquals("failed:", HostKit.resourceOutcomes(id));

        long cancelled = HostKit.newResourceRequest();
        new ResourceCallback(cancelled).onCancel();
        new ResourceCallback(cancelled).onCancel();
        assertEquals("cancel", HostKit.resourceOutcomes(cancelled));
    }

    @Test
    public void nullAnswersAndUnknownIdsDoNothing() {
        long id = HostKit.newResourceRequest();
        ResourceCallback callback = new ResourceCallback(id);
        callback.onSuccess(null);
        callback.onFailed(null);
        assertEquals("", HostKit.resourceOutcomes(id));
        callback.onFailed("gone: \u6587");
        assertEquals("failed:gone: \u6587", HostKit.resourceOutcomes(id));

        // 0 and ids never handed out reach nobody (and crash nothing).
        new ResourceCallback(0).onSuccess(item(1, 1, 1L));
        new ResourceCallback(0).onCancel();
        new ResourceCallback(Long.MAX_VALUE).onFailed("x");
        new ResourceCallback(-5).onCancel();
    }
}
