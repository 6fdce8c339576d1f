package com.tessarin.base.orvo.mapcore;

/** Gives the library the class loader of the SDK's classes, so that its native threads find them. */
public final class ClassTools {
    private ClassTools() {}

    public static ClassLoader getClassLoader() {
        return ClassTools.class.getClassLoader();
    }
}
