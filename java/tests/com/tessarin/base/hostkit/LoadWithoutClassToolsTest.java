package com.tessarin.base.hostkit;

import static org.junit.Assert.assertThrows;
import static org.junit.Assert.assertTrue;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import org.junit.Test;

/** The library's load where the SDK's ClassTools cannot be seen (a VM of its own: one case per class). */
public class LoadWithoutClassToolsTest {
    @Test
    public void aLoaderWithoutClassToolsIsRefusedCleanlyAndTheSdkLoaderStillLoads() throws Exception {
        URL testJar = LoadWithoutClassToolsTest.class.getProtectionDomain().getCodeSource().getLocation();
        try (URLClassLoader isolated = new URLClassLoader(new URL[] {testJar}, ClassLoader.getPlatformClassLoader())) {
            Class<?> loader = Class.forName("com.tessarin.base.hostkit.IsolatedLoad", true, isolated);
            Method load = loader.getMethod("load", String.class);
            InvocationTargetException thrown = assertThrows(InvocationTargetException.class,
                    () -> load.invoke(null, System.getProperty("mapengine.library")));
            assertTrue(String.valueOf(thrown.getCause()), thrown.getCause() instanceof UnsatisfiedLinkError);
        }
        // Where ClassTools is found, the library loads and serves native threads.
        HostKit.load();
        assertTrue(HostKit.nativeThreadFindsClass("com/orvo/api/maps/model/LatLng"));
    }
}
