package com.tessarin.base.qx.tarn.glyph;

import com.ibm.icu.text.BreakIterator;
import com.ibm.icu.util.ULocale;

/**
 * Break positions of a text for the engine's text layout: kind 1 line-break
 * opportunities, kind 2 user-perceived characters (extended grapheme
 * clusters). Positions are UTF-16 offsets from 0 to the text's length, in
 * increasing order. ICU4J's iterators with the root locale's rules (the
 * platform ICU a phone serves its apps), with two rules of the engine's on
 * line breaks: a line never breaks inside a user-perceived character (a
 * base and its marks stay on one line), and a mandatory break (after
 * U+000A, U+000B, U+000C, U+000D not followed by U+000A, U+0085, U+2028,
 * U+2029) always starts a new line.
 *
 * Threads: one iterator serves one thread at a time.
 */
public class GlyphBreakIterator {
    public static final int KIND_LINE = 1;
    public static final int KIND_CHARACTER = 2;

    private final BreakIterator characters = BreakIterator.getCharacterInstance(ULocale.ROOT);
    private final BreakIterator lines;  // null for the character kind

    public GlyphBreakIterator(int kind) {
        lines = kind == KIND_LINE ? BreakIterator.getLineInstance(ULocale.ROOT) : null;
    }

    /** Whether a line must break after the unit at `at`. */
    static boolean mandatoryBreakAfter(String text, int at) {
        switch (text.charAt(at)) {
            case '\r':
                return at + 1 >= text.length() || text.charAt(at + 1) != '\n';
            case '\n':
            case '\u000b':
            case '\u000c':
            case '\u0085':
            case '\u2028':
            case '\u2029':
                return true;
            default:
                return false;
        }
    }

    public int[] setText(String text) {
        if (text == null) return null;
        int length = text.length();
        boolean[] boundary = new boolean[length + 1];
        characters.setText(text);
        for (int at = characters.first(); at != BreakIterator.DONE; at = characters.next()) boundary[at] = true;
        if (lines != null) {
            boolean[] character = boundary;
            boundary = new boolean[length + 1];
            lines.setText(text);
            for (int at = lines.first(); at != BreakIterator.DONE; at = lines.next()) {
                boundary[at] = character[at];
            }
            for (int at = 0; at < length; ++at) {
                if (mandatoryBreakAfter(text, at)) boundary[at + 1] = true;
            }
            boundary[0] = true;
            boundary[length] = true;
        }
        int[] breaks = new int[length + 1];
        int count = 0;
        for (int at = 0; at <= length; ++at) {
            if (boundary[at]) breaks[count++] = at;
        }
        return java.util.Arrays.copyOf(breaks, count);
    }
}
