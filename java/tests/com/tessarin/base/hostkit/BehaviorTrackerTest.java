package com.tessarin.base.hostkit;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import com.tessarin.base.qx.tarn.BehaviorTracker;
import com.tessarin.base.qx.tarn.GLMapEngine;
import java.util.ArrayList;
import java.util.List;
import org.junit.After;
import org.junit.BeforeClass;
import org.junit.Test;

/** The app's behaviour tracker installed from Java, as the map's records reach it. */
public class BehaviorTrackerTest {
    /** Notes every record as "kind name key=value ...". */
    static final class NotingTracker implements BehaviorTracker {
        final List<String> records = new ArrayList<>();
        volatile boolean enabled = true;

        @Override
        public boolean isEnabled() {
            return enabled;
        }

        @Override
        public synchronized void trackAction(String eventName, String[] keys, String[] values) {
            records.add(line("action", eventName, keys, values));
        }

        @Override
        public synchronized void trackExposure(String eventName, String[] keys, String[] values) {
            records.add(line("exposure", eventName, keys, values));
        }

        private static String line(String kind, String eventName, String[] keys, String[] values) {
            assertEquals(keys.length, values.length);
            StringBuilder b = new StringBuilder(kind).append(' ').append(eventName);
            for (int i = 0; i < keys.length; ++i) b.append(' ').append(keys[i]).append('=').append(values[i]);
            return b.toString();
        }

        synchronized String[] take() {
            String[] out = records.toArray(new String[0]);
            records.clear();
            return out;
        }
    }

    @BeforeClass
    public static void loadLibraries() {
        HostKit.load();
    }

    @After
    public void removeTracker() {
        GLMapEngine.nativeSetBehaviorTracker(null);
    }

    @Test
    public void recordsReachTheInstalledTrackerWithTheirKeysInOrder() {
        NotingTracker tracker = new NotingTracker();
        GLMapEngine.nativeSetBehaviorTracker(tracker);
        // Keys arrive sorted, one value each; texts beyond the BMP and empty values survive.
        assertTrue(HostKit.sendTrackEvent("P1", "map_poi", "show",
                new String[] {"zeta", "\uD83D\uDDFA map", "alpha", "", "mid", "1", "alpha", "2"}));
        assertArrayEquals(new String[] {"exposure orvo.P1.map_poi.show alpha=2 mid=1 zeta=\uD83D\uDDFA map"},
                tracker.take());
        assertTrue(HostKit.sendTrackEvent("P2", "a", "b", new String[0]));
        assertArrayEquals(new String[] {"exposure orvo.P2.a.b"}, tracker.take());
    }

    @Test
    public void aDisabledReplacedOrRemovedTrackerGetsNothing() {
        NotingTracker first = new NotingTracker();
        NotingTracker second = new NotingTracker();
        GLMapEngine.nativeSetBehaviorTracker(first);
        first.enabled = false;
        assertFalse(HostKit.sendTrackEvent("P", "m", "l", new String[] {"k", "v"}));
        first.enabled = true;
        GLMapEngine.nativeSetBehaviorTracker(second);
        assertTrue(HostKit.sendTrackEvent("P", "m", "l", new String[] {"k", "v"}));
        assertEquals(0, first.take().length);
        assertArrayEquals(new String[] {"exposure orvo.P.m.l k=v"}, second.take());
        GLMapEngine.nativeSetBehaviorTracker(null);
        assertFalse(HostKit.sendTrackEvent("P", "m", "l", new String[] {"k", "v"}));
        assertEquals(0, second.take().length);
    }

    @Test
    public void aTrackerThatThrowsLosesItsRecordOnly() {
        BehaviorTracker throwing = new BehaviorTracker() {
            @Override
            public boolean isEnabled() {
                return true;
            }

            @Override
            public void trackAction(String eventName, String[] keys, String[] values) {
                throw new IllegalStateException("action");
            }

            @Override
            public void trackExposure(String eventName, String[] keys, String[] values) {
                throw new IllegalStateException("exposure");
            }
        };
        GLMapEngine.nativeSetBehaviorTracker(throwing);
        assertTrue(HostKit.sendTrackEvent("P", "m", "l", new String[] {"k", "v"}));
        NotingTracker after = new NotingTracker();
        GLMapEngine.nativeSetBehaviorTracker(after);
        assertTrue(HostKit.sendTrackEvent("P", "m", "l", new String[] {"k", "v"}));
        assertArrayEquals(new String[] {"exposure orvo.P.m.l k=v"}, after.take());
    }
}
