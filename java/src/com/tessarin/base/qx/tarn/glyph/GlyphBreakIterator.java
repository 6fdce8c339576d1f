package com.tessarin.base.qx.tarn.glyph;

import com.ibm.icu.text.BreakIterator;

/**
 * Break positions of a text for the engine's text layout: kind 1 line-break
 * opportunities, kind 2 user-perceived characters (grapheme clusters), by
 * ICU4J's rules as a phone's platform ICU gives them. Positions are UTF-16
 * offsets from 0 to the text's length.
 */
public class GlyphBreakIterator {
    public static final int KIND_LINE = 1;
    public static final int KIND_CHARACTER = 2;

    private final BreakIterator iterator;

    public GlyphBreakIterator(int kind) {
        iterator = kind == KIND_LINE ? BreakIterator.getLineInstance() : BreakIterator.getCharacterInstance();
    }

    public int[] setText(String text) {
        if (text == null) return null;
        iterator.setText(text);
        int[] breaks = new int[text.length() + 1];
        int count = 0;
        for (int at = iterator.first(); at != BreakIterator.DONE; at = iterator.next()) {
            breaks[count++] = at;
        }
        return java.util.Arrays.copyOf(breaks, count);
    }
}
