package com.orvo.api.maps.model;

/** An external resource of a glTF model: its name as the model refers to it, and its bytes. */
public class GLTFResourceIterm {
    public String name;
    public byte[] data;
}
