package com.tessarin.base.hostkit;

/** Loads a library from whatever class loader defined this class. */
public final class IsolatedLoad {
    private IsolatedLoad() {}

    public static void load(String path) {
        System.load(path);
    }
}
