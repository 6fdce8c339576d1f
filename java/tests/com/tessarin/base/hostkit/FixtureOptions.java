package com.tessarin.base.hostkit;

import com.orvo.api.maps.model.BaseOptions;

/** An options object of any type name (null included), for the bridge's readers. */
public class FixtureOptions extends BaseOptions {
    public FixtureOptions(String type) {
        super(type);
        Field1 = new Object();
    }
}
