package com.tessarin.base.hostkit;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.util.Set;
import java.util.stream.Collectors;
import org.junit.BeforeClass;
import org.junit.Test;

public class LibraryLoadTest {
    @BeforeClass
    public static void loadLibraries() {
        HostKit.load();
    }

    private static Set<String> threadNames() {
        return Thread.getAllStackTraces().keySet().stream().map(Thread::getName).collect(Collectors.toSet());
    }

    @Test
    public void nativeThreadsFindSdkClassesThroughTheSdkLoader() {
        assertTrue(HostKit.nativeThreadFindsClass("com/orvo/api/maps/model/LatLng"));
        assertTrue(HostKit.nativeThreadFindsClass("com/tessarin/base/qx/tarn/bean/TileSourceReq"));
        assertFalse(HostKit.nativeThreadFindsClass("com/orvo/api/maps/model/NoSuchClass"));
    }

    @Test
    public void aNativeThreadIsAttachedUnderItsOwnNameAndDetachedWhenItEnds() {
        assertEquals("map-gl-7", HostKit.javaNameOfNativeThread("map-gl-7"));
        assertFalse(threadNames().contains("map-gl-7"));
    }

    @Test
    public void shortLivedNativeThreadsAlwaysGetAnEnvironment() {
        assertEquals(0, HostKit.nullEnvironmentsOfShortLivedThreads(2000, 8));
        // Every one of them was detached again when it ended.
        assertFalse(threadNames().contains("hostkit-short"));
    }
}
