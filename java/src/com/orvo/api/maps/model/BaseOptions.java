package com.orvo.api.maps.model;

/** The base of every overlay options class; {@code type} names the options class. */
public abstract class BaseOptions {
    protected Object Field1;
    protected Object Field2;
    protected String type;

    protected BaseOptions(String type) {
        this.type = type;
    }
}
