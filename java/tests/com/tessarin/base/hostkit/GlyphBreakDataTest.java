package com.tessarin.base.hostkit;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assume.assumeTrue;

import com.ibm.icu.lang.UCharacter;
import com.ibm.icu.lang.UProperty;
import com.tessarin.base.qx.tarn.glyph.GlyphBreakIterator;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.Test;

/**
 * The Java glyph host's iterators on Unicode's own break test data (Debian's
 * unicode-data): every line of GraphemeBreakTest.txt, and every line of
 * LineBreakTest.txt under the host's two line rules of its own (no break
 * inside a user-perceived character, mandatory breaks always) and the
 * number forms of ICU's line rules, each exception recognised by its rule.
 */
public class GlyphBreakDataTest {
    private static final Path DATA = Paths.get("/usr/share/unicode/auxiliary");
    private static final char BREAK = '\u00f7';
    private static final char NO_BREAK = '\u00d7';

    /** One line of a break test file: its text and the break positions after 0 (UTF-16 offsets). */
    private static final class Case {
        final String source;
        final String text;
        final int[] breaks;

        Case(String source, String text, int[] breaks) {
            this.source = source;
            this.text = text;
            this.breaks = breaks;
        }
    }

    private static List<Case> read(String name) throws IOException {
        Path file = DATA.resolve(name);
        if (!Files.isReadable(file)) {
            System.err.println("GlyphBreakDataTest: " + file + " is missing (scripts/setup.sh installs unicode-data): skipped");
            assumeTrue(file + " missing", false);
        }
        List<Case> cases = new ArrayList<>();
        for (String line : Files.readAllLines(file, StandardCharsets.UTF_8)) {
            int comment = line.indexOf('#');
            String fields = (comment >= 0 ? line.substring(0, comment) : line).trim();
            if (fields.isEmpty()) continue;
            StringBuilder text = new StringBuilder();
            List<Integer> breaks = new ArrayList<>();
            for (String field : fields.split("\\s+")) {
                if (field.length() == 1 && field.charAt(0) == BREAK) {
                    if (text.length() > 0) breaks.add(text.length());
                } else if (field.length() != 1 || field.charAt(0) != NO_BREAK) {
                    text.appendCodePoint(Integer.parseInt(field, 16));
                }
            }
            cases.add(new Case(line, text.toString(), breaks.stream().mapToInt(Integer::intValue).toArray()));
        }
        assertTrue(name + " has no cases", cases.size() > 100);
        return cases;
    }

    /** The positions after 0 that the iterator of `kind` answers. */
    private static int[] answered(int kind, String text) {
        int[] all = new GlyphBreakIterator(kind).setText(text);
        assertEquals(text, 0, all[0]);
        return Arrays.copyOfRange(all, 1, all.length);
    }

    private static boolean contains(int[] positions, int position) {
        return Arrays.binarySearch(positions, position) >= 0;
    }

    private static int lineBreakClass(String text, int at) {
        return UCharacter.getIntPropertyValue(text.codePointAt(at), UProperty.LINE_BREAK);
    }

    /** The start of the code point before `at`, skipping combining marks (a mark takes its base's class). */
    private static int baseBefore(String text, int at) {
        int i = at;
        while (i > 0) {
            i = text.offsetByCodePoints(i, -1);
            int c = lineBreakClass(text, i);
            if (c != UCharacter.LineBreak.COMBINING_MARK && c != UCharacter.LineBreak.ZWJ) return i;
        }
        return i;
    }

    /**
     * Whether ICU's line rules break at `at` on purpose where the default
     * rules do not: after spaces, before a number that begins with a full
     * stop or comma (" .35").
     */
    private static boolean numberStart(String text, int at) {
        if (at == 0 || at >= text.length()) return false;
        int next = text.offsetByCodePoints(at, 1);
        return lineBreakClass(text, at) == UCharacter.LineBreak.INFIX_NUMERIC && next < text.length()
                && lineBreakClass(text, next) == UCharacter.LineBreak.NUMERIC
                && lineBreakClass(text, baseBefore(text, at)) == UCharacter.LineBreak.SPACE;
    }

    /**
     * Whether ICU's line rules keep `at` on purpose where the default rules
     * break: a hyphen-minus that begins the text is a minus sign and stays
     * with what follows it, and a full stop or comma before a digit begins
     * a number (".5", ",0").
     */
    private static boolean numberForm(String text, int at) {
        if (at >= text.length()) return false;
        int before = baseBefore(text, at);
        int beforeClass = lineBreakClass(text, before);
        if (beforeClass == UCharacter.LineBreak.HYPHEN && before == 0) return true;
        return beforeClass == UCharacter.LineBreak.INFIX_NUMERIC
                && lineBreakClass(text, at) == UCharacter.LineBreak.NUMERIC;
    }

    @Test
    public void graphemeBreakTestPassesEveryLine() throws IOException {
        List<String> failed = new ArrayList<>();
        List<Case> cases = read("GraphemeBreakTest.txt");
        for (Case c : cases) {
            if (!Arrays.equals(c.breaks, answered(GlyphBreakIterator.KIND_CHARACTER, c.text))) failed.add(c.source);
        }
        assertEquals("failing lines of " + cases.size() + ":\n" + String.join("\n", failed), 0, failed.size());
    }

    @Test
    public void lineBreakTestPassesUnderTheHostsRules() throws IOException {
        List<String> failed = new ArrayList<>();
        int insideCluster = 0;
        int numberForms = 0;
        List<Case> cases = read("LineBreakTest.txt");
        for (Case c : cases) {
            int[] characters = answered(GlyphBreakIterator.KIND_CHARACTER, c.text);
            int[] lines = answered(GlyphBreakIterator.KIND_LINE, c.text);
            // Every answered break is a character boundary and every
            // mandatory break is answered, whatever the data says.
            for (int at : lines) assertTrue(c.source, contains(characters, at));
            for (int at = 0; at < c.text.length(); ++at) {
                char unit = c.text.charAt(at);
                boolean mandatory = unit == '\n' || unit == '\u000b' || unit == '\u000c' || unit == '\u0085'
                        || unit == '\u2028' || unit == '\u2029'
                        || (unit == '\r' && (at + 1 == c.text.length() || c.text.charAt(at + 1) != '\n'));
                if (mandatory) assertTrue(c.source, contains(lines, at + 1));
            }
            // The data's breaks without those inside a user-perceived character.
            List<Integer> expected = new ArrayList<>();
            boolean cut = false;
            for (int at : c.breaks) {
                if (contains(characters, at)) {
                    expected.add(at);
                } else {
                    cut = true;
                }
            }
            if (cut) ++insideCluster;
            boolean numbers = false;
            boolean ok = true;
            int[] want = expected.stream().mapToInt(Integer::intValue).toArray();
            if (!Arrays.equals(want, lines)) {
                // Only ICU's number forms may differ: breaks the data has and the
                // iterator keeps, each at such a form.
                for (int at : lines) {
                    if (contains(want, at)) continue;
                    boolean form = numberStart(c.text, at);
                    numbers |= form;
                    ok &= form;
                }
                for (int at : want) {
                    if (contains(lines, at)) continue;
                    boolean form = numberForm(c.text, at);
                    numbers |= form;
                    ok &= form;
                }
            }
            if (numbers && ok) ++numberForms;
            if (!ok) failed.add(c.source + "\n  answered " + Arrays.toString(lines) + ", expected " + expected);
        }
        System.out.println("GlyphBreakDataTest: LineBreakTest.txt " + cases.size() + " lines, " + insideCluster
                + " with a break inside a user-perceived character left out, " + numberForms
                + " kept whole as numbers by ICU, " + failed.size() + " failing");
        assertEquals("failing lines of " + cases.size() + ":\n" + String.join("\n", failed), 0, failed.size());
        // The exceptions stay what they are: a few number forms, the rest clusters.
        assertTrue("number forms " + numberForms, numberForms <= 30);
        assertTrue("lines with a break inside a character " + insideCluster, insideCluster <= cases.size() / 20);
    }
}
