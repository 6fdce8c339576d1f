package com.tessarin.base.hostkit;

import java.nio.charset.StandardCharsets;

/**
 * The active indoor building as a host reads the bytes of {@code OnIndoorBuildingActivity}: texts as one length
 * byte and that many UTF-8 bytes, numbers as 32-bit little-endian words; name, second name, floor name, floor
 * index, poi id, a further text, the floors (index, name, alias) and the parking floors.
 */
public final class IndoorActivityRecord {
    public String name;
    public String secondName;
    public String floorName;
    public int floorIndex;
    public String poiId;
    public String furtherText;
    public int[] floorIndexes;
    public String[] floorNames;
    public String[] floorAliases;
    public int[] parkingFloors;

    private final byte[] bytes;
    private int at;

    private IndoorActivityRecord(byte[] bytes) {
        this.bytes = bytes;
    }

    /** The record of {@code bytes}; null for none, or for bytes that end early or run on. */
    public static IndoorActivityRecord parse(byte[] bytes) {
        if (bytes == null || bytes.length == 0) {
            return null;
        }
        IndoorActivityRecord record = new IndoorActivityRecord(bytes);
        try {
            record.read();
        } catch (IndexOutOfBoundsException e) {
            return null;
        }
        return record.at == bytes.length ? record : null;
    }

    private void read() {
        name = text();
        secondName = text();
        floorName = text();
        floorIndex = word();
        poiId = text();
        furtherText = text();
        int floors = count();
        floorIndexes = new int[floors];
        floorNames = new String[floors];
        floorAliases = new String[floors];
        for (int i = 0; i < floors; ++i) {
            floorIndexes[i] = word();
            floorNames[i] = text();
            floorAliases[i] = text();
        }
        int parking = count();
        parkingFloors = new int[parking];
        for (int i = 0; i < parking; ++i) {
            parkingFloors[i] = word();
        }
    }

    private String text() {
        int length = bytes[at] & 0xFF;
        if (at + 1 + length > bytes.length) {
            throw new IndexOutOfBoundsException("text past the end");
        }
        String text = new String(bytes, at + 1, length, StandardCharsets.UTF_8);
        at += 1 + length;
        return text;
    }

    private int word() {
        if (at + 4 > bytes.length) {
            throw new IndexOutOfBoundsException("word past the end");
        }
        int value = (bytes[at] & 0xFF) | (bytes[at + 1] & 0xFF) << 8 | (bytes[at + 2] & 0xFF) << 16
                | (bytes[at + 3] & 0xFF) << 24;
        at += 4;
        return value;
    }

    // A count can be no larger than the bytes left.
    private int count() {
        int value = word();
        if (value < 0 || value > bytes.length - at) {
            throw new IndexOutOfBoundsException("count past the end");
        }
        return value;
    }
}
