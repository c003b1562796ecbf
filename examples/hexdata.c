/* hexdata: reads a Tarnwick hex data file back into pixels. See hexdata.h and docs/hex-format.md. */
#include "hexdata.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Turns the text of a hex data file into a struct hexdata_image, or into an error that names a
   line. hexdata_read_file loads the bytes and hands them to hexdata_parse, which walks the fixed
   line order once: source, layout, sizes, colour table, pixel rows. The layout line picks an entry
   of kLayouts, and that entry decides the fixed lines expected afterwards and how parse_row
   unpacks a word. One struct reader carries the position, line number and error through the
   helpers, which stop at the first failure. A parsed image owns its source and pixels until
   hexdata_free; hexdata_colour then turns a stored pixel value into RGB. */
static const char kSourcePrefix[] = "Hex file extracted from file: ";
static const char kSeparator[] = "*";
/* Stands in place of the entries of a 4 bpp file, whereas kNoTable is the fixed table line of the
   1 and 24 bpp layouts. The two texts differ and are compared exactly, so one can't replace the
   other. */
static const char kNoTableInFile[] = "No color look-up-table in this bitmap file !";
static const char kNoTable[] = "No color look-up-table !";
/* Also keeps every accepted number within a 32-bit long. */
static const long kMaxSide = 2147483647L;

/* The fixed lines of the three layouts (lines 2, 3, 8 and 10 of the file). */
struct layout {
    int bpp;
    const char *encoding;
    const char *words;
    const char *table;
    const char *pixels;
    int digits;                 /* hex digits of one word */
};

/* is_text and expect_line compare these texts byte for byte, so changing a single character here
   makes the reader refuse files that carry the old wording. A file's `encoding` line selects the
   entry; the other texts are then demanded in their places. */
static const struct layout kLayouts[] = {
    {1, "Image in 1bpp format, no need of color look-up-table.",
     "8-bit words saved in Hex file, which encodes 8 pixels. In each octet, the leftmost pixel is coded by the MSB.",
     kNoTable, "Pixel data one octet per 8 pixels, from left-top pixel to right-bottom pixel):", 2},
    {4, "Image in 4bpp format, 16-entry color look-up-table.",
     "8-bit words saved in Hex file, which encodes 2 pixels through the use of a color look-up-table. In each "
     "octet, the leftmost pixel is encoded by the 4 four most significant bits.",
     "Color look-up-table entries (format ARGB8888):",
     "Pixel data one octet per 2 pixels, from left-top pixel to right-bottom pixel):", 2},
    {24, "Image in 24bpp format, encoded in RGB888, no color look-up-table.",
     "32-bit words saved in Hex file, in BGRA8888 format: 0xB8G8R8A8, where the transparency is 0xFF by default "
     "(fully opaque).",
     kNoTable, "Pixel data (one 32-bit word per pixel, from left-top pixel to right-bottom pixel):", 8},
};

/* The 16 default colours, for a 4 bpp file that holds no colour table. */
static const uint32_t kDefaultColours[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

/* One line of the file, without its CR LF. */
struct line {
    /* Points into the reader's text and has no terminating NUL, so string functions that look for
       one must not be used on it; `size` bounds every access. It is valid only as long as that
       text is. */
    const char *text;
    size_t size;
};

/* The state of one pass over the text. next_line alone moves `pos` and `line`, and moves `pos`
   only past a complete line, so `pos` stands either at the start of a line or at `size`. */
struct reader {
    const char *text;
    size_t size;
    size_t pos;                 /* start of the next line */
    unsigned long line;         /* number of the line last taken */
    struct hexdata_error *error;
};

/* Records the message and returns -1, so that a caller can report and leave in one statement. A
   message longer than the error's buffer is cut by vsnprintf, still terminated. */
static int fail(struct reader *r, unsigned long line, const char *format, ...)
{
    va_list args;
    r->error->line = line;
    va_start(args, format);
    vsnprintf(r->error->message, sizeof r->error->message, format, args);
    va_end(args);
    return -1;
}

/* Up to 40 bytes of text for a message; bytes outside printable ASCII as '?'. */
static const char *quoted(char *out, size_t capacity, const char *text, size_t size)
{
    const size_t keep = size > 40 ? 40 : size;
    size_t i;
    /* The 4 spare bytes are for "..." and its NUL. The callers' 48-byte buffers always pass, since
       at most 40 + 4 = 44 bytes are needed. */
    if (capacity < keep + 4) return "";
    for (i = 0; i < keep; ++i) {
        const unsigned char c = (unsigned char)text[i];
        out[i] = c >= 0x20 && c < 0x7F ? (char)c : '?';
    }
    strcpy(out + keep, size > keep ? "..." : "");
    return out;
}

/* Takes the next line. 1: taken; 0: the file ends before it; -1: error. */
static int next_line(struct reader *r, struct line *line)
{
    const char *start = r->text + r->pos;
    const char *lf;
    /* The end of the text counts as a clean end only here, between lines. The line number is left
       as it was, which is why callers that report a missing line add 1 to it. */
    if (r->pos == r->size) return 0;
    ++r->line;
    lf = memchr(start, '\n', r->size - r->pos);
    if (lf == NULL) return fail(r, r->line, "the file ends inside this line, without CR LF: is it cut short?");
    /* The test for an empty line comes first because lf[-1] would then lie before this line, and
       for the first line before the whole text. */
    if (lf == start || lf[-1] != '\r')
        return fail(r, r->line, "the line ends with a line feed alone; every line ends with CR LF");
    line->text = start;
    /* The CR is left out of the size, and the step below adds 2 to pass both CR and LF. For
       "*\r\n" the LF is at offset 2, so the size is 1 and the position moves by 3. A line holding
       just CR LF has size 0 and is valid. */
    line->size = (size_t)(lf - start) - 1;
    r->pos += line->size + 2;
    return 1;
}

/* Takes the next line, which must exist; `what` says what it should hold. */
static int need_line(struct reader *r, struct line *line, const char *what)
{
    const int got = next_line(r, line);
    if (got == 0) return fail(r, r->line + 1, "the file ends where this line should hold %s: is it cut short?", what);
    return got < 0 ? -1 : 0;
}

static int is_text(const struct line *line, const char *text)
{
    return line->size == strlen(text) && memcmp(line->text, text, line->size) == 0;
}

static int has_prefix(const struct line *line, const char *prefix)
{
    const size_t n = strlen(prefix);
    return line->size >= n && memcmp(line->text, prefix, n) == 0;
}

/* The next line must be `text` exactly. */
static int expect_line(struct reader *r, const char *text)
{
    struct line line;
    char want[48], found[48];
    size_t column = 0;
    const size_t n = strlen(text);
    char what[52];
    /* The wanted text is quoted in advance, in case need_line finds the file at its end. At most
       43 characters, two quotes and the NUL make 46 bytes, within the 52 of `what`. */
    snprintf(what, sizeof what, "\"%s\"", quoted(want, sizeof want, text, n));
    if (need_line(r, &line, what) != 0) return -1;
    if (is_text(&line, text)) return 0;
    while (column < n && column < line.size && line.text[column] == text[column]) ++column;
    /* When one text is the beginning of the other, the column is the one just past the shorter:
       "**" instead of "*" differs from column 2 on. Both texts are shortened for the message, so
       the column may point beyond what is shown. */
    return fail(r, r->line, "expected \"%s\", found \"%s\" (they differ from column %lu on)",
                quoted(want, sizeof want, text, n), quoted(found, sizeof found, line.text, line.size),
                (unsigned long)column + 1);
}

/* A plain decimal number, no sign, no leading zero, at most kMaxSide. */
static int parse_decimal(const char *text, size_t size, long *value)
{
    size_t i;
    long v = 0;
    if (size == 0 || (size > 1 && text[0] == '0')) return -1;
    for (i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        /* Tested before the multiplication, so that v never overflows. With v = 214748364 a next
           digit 7 gives a limit of 214748364 and passes, making 2147483647; a digit 8 gives
           214748363 and is refused. */
        if (v > (kMaxSide - (text[i] - '0')) / 10) return -2;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return 0;
}

/* "Image width = N pixels" or "Image height = N pixels". */
static int parse_size_line(struct reader *r, const char *prefix, const char *what, long *value)
{
    static const char suffix[] = " pixels";
    struct line line;
    char found[48], expected[48];
    const size_t p = strlen(prefix), s = sizeof suffix - 1;
    int result;
    snprintf(expected, sizeof expected, "\"%sN pixels\"", prefix);
    if (need_line(r, &line, expected) != 0) return -1;
    /* The length test keeps prefix and suffix from sharing a character. "Image width = pixels" has
       20 characters and would match both through its single space, but p + s is 21; without the
       test the length of the number, line.size - p - s, would wrap around to a huge value. */
    if (!has_prefix(&line, prefix) || line.size < p + s || memcmp(line.text + line.size - s, suffix, s) != 0)
        return fail(r, r->line, "expected \"%sN pixels\", found \"%s\"", prefix,
                    quoted(found, sizeof found, line.text, line.size));
    result = parse_decimal(line.text + p, line.size - p - s, value);
    if (result == -1)
        return fail(r, r->line, "the %s \"%s\" is not a plain decimal number", what,
                    quoted(found, sizeof found, line.text + p, line.size - p - s));
    if (result == -2) return fail(r, r->line, "the %s is larger than %ld", what, kMaxSide);
    return 0;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Accepts lower case too, so that parse_word measures the whole run of digits and can then name
   the lower-case digit itself instead of reporting a word that is too short. */
static int is_any_hex_digit(char c)
{
    return hex_digit(c) >= 0 || (c >= 'a' && c <= 'f');
}

/* A word "0x" + `digits` upper-case hex digits at text[*pos]; moves *pos past it. The message
 * goes to `why` (with the column) when it is not one. */
static int parse_word(const char *text, size_t size, size_t *pos, int digits, uint32_t *value, char *why,
                      size_t why_size)
{
    /* The caller must pass a *pos no larger than `size`, because the subtraction below is
       unsigned. On failure neither *pos nor *value changes. */
    const size_t start = *pos;
    size_t end = start + 2;
    size_t i;
    uint32_t v = 0;
    if (size - start < 2 || text[start] != '0' || text[start + 1] != 'x') {
        snprintf(why, why_size, "column %lu: expected a word \"0x\" + %d hex digits", (unsigned long)start + 1, digits);
        return -1;
    }
    while (end < size && is_any_hex_digit(text[end])) ++end;
    /* The exact count also keeps the value within 32 bits: the layouts and the table use words of
       2 or 8 digits, and 8 digits fill a uint32_t. */
    if (end - start - 2 != (size_t)digits) {
        snprintf(why, why_size, "column %lu: the word has %lu hex digit%s; this layout's words have %d",
                 (unsigned long)start + 1, (unsigned long)(end - start - 2), end - start == 3 ? "" : "s", digits);
        return -1;
    }
    for (i = start + 2; i < end; ++i) {
        const int d = hex_digit(text[i]);
        if (d < 0) {
            snprintf(why, why_size, "column %lu: lower-case hex digit '%c'; the words are upper-case",
                     (unsigned long)i + 1, text[i]);
            return -1;
        }
        v = (v << 4) | (uint32_t)d;
    }
    *value = v;
    *pos = end;
    return 0;
}

/* The colour table of a 4 bpp file: entry lines up to the separator, or the "no table" line. */
static int parse_table(struct reader *r, struct hexdata_image *image)
{
    static const char entry[] = "Entry [";
    struct line line;
    char found[48], why[160];
    for (;;) {
        size_t pos, close;
        long index;
        uint32_t word;
        if (need_line(r, &line, "a colour-table entry or \"*\"") != 0) return -1;
        if (is_text(&line, kSeparator)) return 0;
        /* Accepted only as the first line of the section; after an entry it is reported as a
           malformed entry. */
        if (image->table_size == 0 && is_text(&line, kNoTableInFile)) {
            image->has_table = 0;
            return expect_line(r, kSeparator);
        }
        if (!has_prefix(&line, entry))
            return fail(r, r->line, "expected \"Entry [%lu] = 0xFFRRGGBB\" or \"*\", found \"%s\"",
                        (unsigned long)image->table_size, quoted(found, sizeof found, line.text, line.size));
        pos = sizeof entry - 1;
        close = pos;
        while (close < line.size && line.text[close] != ']') ++close;
        /* Entries must be numbered 0, 1, 2 and so on without gaps or repeats, which lets
           table_size serve as both the expected number and the place to store. Without a "]",
           `close` ends at the line's end, and the check for "] = " below refuses the line if the
           number was right. */
        if (parse_decimal(line.text + pos, close - pos, &index) != 0 || (unsigned long)index != image->table_size)
            return fail(r, r->line, "expected entry number %lu, found \"%s\"", (unsigned long)image->table_size,
                        quoted(found, sizeof found, line.text, line.size));
        /* Must stay ahead of the store at the end of the loop, which relies on table_size being a
           valid index. */
        if (image->table_size == HEXDATA_MAX_TABLE)
            return fail(r, r->line, "more than %d colour-table entries", HEXDATA_MAX_TABLE);
        pos = close;
        if (line.size - pos < 4 || memcmp(line.text + pos, "] = ", 4) != 0)
            return fail(r, r->line, "expected \"] = \" after the entry number");
        pos += 4;
        if (parse_word(line.text, line.size, &pos, 8, &word, why, sizeof why) != 0)
            return fail(r, r->line, "%s", why);
        if (pos != line.size)
            return fail(r, r->line, "column %lu: unexpected text after the entry's word", (unsigned long)pos + 1);
        if ((word >> 24) != 0xFF)
            return fail(r, r->line, "the entry's alpha is %02lX; the writer always writes FF",
                        (unsigned long)(word >> 24));
        /* The alpha is dropped: "Entry [0] = 0xFF800000" stores 0x800000, in the same 0xRRGGBB
           form as the default colours. */
        image->table[image->table_size++] = word & 0xFFFFFF;
    }
}

struct rows {
    const struct layout *layout;
    long width;
    long height;
    unsigned long long words;   /* words per row */
    size_t word_chars;          /* one word with its ", " */
};

/* Row y's line. With `out`, its pixels are stored there (width values). */
static int parse_row(struct reader *r, const struct rows *rows, const struct line *line, long y, uint32_t *out)
{
    const int last_row = y == rows->height - 1;
    const int digits = rows->layout->digits;
    const int bpp = rows->layout->bpp;
    /* The unused low bits of a row's last word. A 1 bpp row of 10 pixels uses 2 bits of its second
       octet, leaving (8 - 2) % 8 = 6; a row of 16 leaves (8 - 0) % 8 = 0, which is what the outer
       remainder is for. */
    const int free_bits = bpp == 24 ? 0 : (int)((8 - (unsigned long long)rows->width * (unsigned)bpp % 8) % 8);
    size_t pos = 0;
    unsigned long long k;
    char why[160];
    for (k = 0; k < rows->words; ++k) {
        const int last_word = k + 1 == rows->words;
        uint32_t word;
        if (pos == line->size)
            return fail(r, r->line, "row %ld has %llu word%s; a row of %ld pixels has %llu", y + 1, k,
                        k == 1 ? "" : "s", rows->width, rows->words);
        if (parse_word(line->text, line->size, &pos, digits, &word, why, sizeof why) != 0)
            return fail(r, r->line, "%s", why);
        if (bpp == 24 && (word & 0xFF) != 0xFF)
            return fail(r, r->line, "column %lu: the word's last byte (alpha) is %02lX; the writer always writes FF",
                        (unsigned long)(pos - 9), (unsigned long)(word & 0xFF));
        /* With 6 free bits the mask is 0x3F, so 0xC0 passes and 0xC1 is refused. */
        if (last_word && free_bits > 0 && (word & ((1u << free_bits) - 1)) != 0)
            return fail(r, r->line, "the free bits of the row's last word 0x%02lX are not 0 (a row of %ld pixels "
                        "uses its %d leftmost bits)", (unsigned long)word, rows->width, 8 - free_bits);
        if (out != NULL) {
            /* The word 0x3366CCFF becomes 0xCC6633. */
            if (bpp == 24) {
                /* 0xBBGGRRFF: blue in the top byte, then green, red and the alpha. */
                out[k] = ((word >> 8) & 0xFF) << 16 | ((word >> 16) & 0xFF) << 8 | word >> 24;
            } else {
                const int per_word = 8 / bpp;
                int j;
                /* Pixels are taken from the high bits down. The 4 bpp octet 0xA3 is shifted by 4
                   for the left pixel, 0xA, and by 0 for the right one, 0x3. */
                for (j = 0; j < per_word; ++j) {
                    const unsigned long long x = k * (unsigned long long)per_word + (unsigned long long)j;
                    /* The last word may hold more places than the row has pixels, and `out` has
                       room for `width` values only in this row. At width 3 and 4 bpp, the second
                       word's low half would be x = 3 and is left out. */
                    if (x >= (unsigned long long)rows->width) break;
                    out[x] = (word >> (8 - bpp * (j + 1))) & ((1u << bpp) - 1);
                }
            }
        }
        /* The file's very last word has no ", " after it. Every other word must, including the
           last word of each earlier row. */
        if (last_row && last_word) break;
        if (line->size - pos >= 2 && line->text[pos] == ',' && line->text[pos + 1] == ' ') {
            pos += 2;
        } else if (pos == line->size) {
            if (last_word)
                return fail(r, r->line, "the row line ends without \", \"; only the file's last row line does");
            return fail(r, r->line, "row %ld has %llu word%s; a row of %ld pixels has %llu", y + 1, k + 1,
                        k == 0 ? "" : "s", rows->width, rows->words);
        } else {
            return fail(r, r->line, "column %lu: expected \", \" after the word", (unsigned long)pos + 1);
        }
    }
    /* A row 0 pixels wide runs no turn of the loop and arrives here at once, so its line must be
       empty. */
    if (pos == line->size) return 0;
    if (line->size - pos >= 2 && line->text[pos] == '0' && line->text[pos + 1] == 'x')
        return fail(r, r->line, "row %ld has more than %llu words; a row of %ld pixels has %llu", y + 1, rows->words,
                    rows->width, rows->words);
    if (last_row && line->size - pos == 2 && line->text[pos] == ',' && line->text[pos + 1] == ' ')
        return fail(r, r->line, "the file's last word is followed by \", \"; the last row line ends with its word");
    return fail(r, r->line, "column %lu: unexpected text after the row's last word", (unsigned long)pos + 1);
}

static int parse_rows(struct reader *r, struct hexdata_image *image, const struct layout *layout)
{
    struct rows rows;
    size_t capacity = 0;  /* pixels allocated */
    long y;
    rows.layout = layout;
    rows.width = image->width;
    rows.height = image->height;
    /* Rounded up to whole octets, as each row starts a new one: 10 pixels at 1 bpp take (10 + 7) /
       8 = 2 words. */
    rows.words = layout->bpp == 24 ? (unsigned long long)image->width
                                   : ((unsigned long long)image->width * (unsigned)layout->bpp + 7) / 8;
    /* The 4 extra characters are "0x" and ", ". */
    rows.word_chars = (size_t)layout->digits + 4;
    for (y = 0; y < image->height; ++y) {
        struct line line;
        unsigned long long expected = rows.words * rows.word_chars;
        unsigned long long needed;
        char what[64];
        snprintf(what, sizeof what, "row %ld of %ld", y + 1, image->height);
        if (need_line(r, &line, what) != 0) return -1;
        /* The last row has no closing ", ". Two octet words take 2 * 6 = 12 characters in an
           earlier row and 10 in the last. With no words there is nothing to take off, and the
           unsigned subtraction would wrap. */
        if (y == image->height - 1 && rows.words > 0) expected -= 2;
        /* A line of the wrong length is diagnosed without storing anything; one of the right length
         * is in the file, so the pixels it stores are bounded by the file's size. */
        if (line.size != expected) {
            if (parse_row(r, &rows, &line, y, NULL) != 0) return -1;
            return fail(r, r->line, "the row line has %lu characters; a row of %ld pixels takes %llu",
                        (unsigned long)line.size, image->width, expected);
        }
        needed = (unsigned long long)(y + 1) * (unsigned long long)image->width;
        if (needed > (size_t)-1 / sizeof(uint32_t)) return fail(r, r->line, "the picture does not fit in memory");
        if (needed > capacity) {
            /* Doubling keeps the number of reallocations small. At 100 pixels a row the capacity
               goes 100, 200, 400, 800; the first row starts from 0, so `needed` takes over below.
               Near the limit of size_t it grows by just what is needed, since doubling would
               overflow. */
            size_t grown = capacity > ((size_t)-1 / sizeof(uint32_t)) / 2 ? (size_t)needed : capacity * 2;
            uint32_t *pixels;
            if (grown < needed) grown = (size_t)needed;
            /* Held in a local pointer because a failed realloc leaves the old block allocated;
               image->pixels still owns it, and hexdata_parse frees it on the way out. */
            pixels = realloc(image->pixels, grown * sizeof(uint32_t));
            if (pixels == NULL) return fail(r, r->line, "out of memory");
            image->pixels = pixels;
            capacity = grown;
        }
        /* A picture 0 pixels wide has empty row lines and no pixel to store. */
        if (parse_row(r, &rows, &line, y, image->width == 0 ? NULL : image->pixels + (size_t)y * (size_t)image->width))
            return -1;
    }
    if (r->pos != r->size)
        return fail(r, r->line + 1, "text after the last row line (the header says %ld rows)", image->height);
    return 0;
}

static int parse(struct reader *r, struct hexdata_image *image)
{
    const size_t prefix = sizeof kSourcePrefix - 1;
    const struct layout *layout = NULL;
    struct line line;
    char found[48];
    size_t i;
    if (r->size == 0) return fail(r, 1, "the file is empty; a hex data file starts with \"%s\"", kSourcePrefix);
    /* Checked before lines are looked for, so that any other file gets this plain answer. */
    if (r->size < prefix || memcmp(r->text, kSourcePrefix, prefix) != 0)
        return fail(r, 1, "not a hex data file: it does not start with \"%s\"", kSourcePrefix);
    if (need_line(r, &line, "the source line") != 0) return -1;
    /* Refusing control characters, NUL among them, means the copied source can be used as a C
       string without being cut short. Bytes from 0x80 up are let through unchanged. */
    for (i = prefix; i < line.size; ++i) {
        const unsigned char c = (unsigned char)line.text[i];
        if (c < 0x20 || c == 0x7F)
            return fail(r, r->line, "column %lu: control character 0x%02X in the source (written as '?')",
                        (unsigned long)i + 1, c);
    }
    /* line.size can't be below `prefix`: the prefix was matched above and holds neither CR nor LF,
       so the first line contains all of it. The extra byte is for the NUL. */
    image->source = malloc(line.size - prefix + 1);
    if (image->source == NULL) return fail(r, r->line, "out of memory");
    memcpy(image->source, line.text + prefix, line.size - prefix);
    image->source[line.size - prefix] = '\0';

    if (need_line(r, &line, "the layout line") != 0) return -1;
    for (i = 0; i < sizeof kLayouts / sizeof kLayouts[0]; ++i)
        if (is_text(&line, kLayouts[i].encoding)) layout = &kLayouts[i];
    if (layout == NULL)
        return fail(r, r->line, "unknown layout \"%s\" (expected \"Image in 1bpp format...\", "
                    "\"Image in 4bpp format...\" or \"Image in 24bpp format...\")",
                    quoted(found, sizeof found, line.text, line.size));
    image->bpp = layout->bpp;
    if (expect_line(r, layout->words) != 0 || expect_line(r, kSeparator) != 0) return -1;
    if (parse_size_line(r, "Image width = ", "width", &image->width) != 0) return -1;
    if (parse_size_line(r, "Image height = ", "height", &image->height) != 0) return -1;
    if (expect_line(r, kSeparator) != 0 || expect_line(r, layout->table) != 0) return -1;
    if (layout->bpp == 4) {
        image->has_table = 1;
        if (parse_table(r, image) != 0) return -1;
    } else if (expect_line(r, kSeparator) != 0) {
        return -1;
    }
    if (expect_line(r, layout->pixels) != 0) return -1;
    return parse_rows(r, image, layout);
}

int hexdata_parse(const char *text, size_t size, struct hexdata_image *image, struct hexdata_error *error)
{
    struct reader r;
    /* Nothing already held by `image` is freed here, so a caller reusing one must call
       hexdata_free first. The zeros let hexdata_free run after a failure at any step, because
       pointers not yet set are null. On success the image keeps no pointer into `text`. */
    memset(image, 0, sizeof *image);
    memset(error, 0, sizeof *error);
    r.text = text;
    r.size = size;
    r.pos = 0;
    r.line = 0;
    r.error = error;
    if (parse(&r, image) != 0) {
        hexdata_free(image);
        return -1;
    }
    return 0;
}

int hexdata_read_file(const char *path, struct hexdata_image *image, struct hexdata_error *error)
{
    const int standard_input = strcmp(path, "-") == 0;
    FILE *file = standard_input ? stdin : fopen(path, "rb");
    char *text = NULL;
    size_t size = 0, capacity = 0;
    int result;
    memset(image, 0, sizeof *image);
    memset(error, 0, sizeof *error);
    /* Failures of opening, reading or allocating leave error->line at 0, as they belong to no line
       of the file. */
    if (file == NULL) {
        snprintf(error->message, sizeof error->message, "cannot open the file: %s", strerror(errno));
        return -1;
    }
    for (;;) {
        size_t got;
        if (size == capacity) {
            char *grown;
            /* Checked before doubling, so that the new capacity can't overflow. */
            if (capacity > (size_t)-1 / 2 - 1) {
                snprintf(error->message, sizeof error->message, "the file does not fit in memory");
                break;
            }
            capacity = capacity == 0 ? 65536 : capacity * 2;
            grown = realloc(text, capacity);
            if (grown == NULL) {
                snprintf(error->message, sizeof error->message, "out of memory");
                break;
            }
            text = grown;
        }
        got = fread(text + size, 1, capacity - size, file);
        size += got;
        /* A short read is not taken as the end; the loop goes on until fread returns nothing, then
           ferror tells a read error from the end of the file. */
        if (got == 0) {
            if (ferror(file)) snprintf(error->message, sizeof error->message, "cannot read the file: %s", strerror(errno));
            break;
        }
    }
    if (!standard_input) fclose(file);
    /* The message, cleared at the start, doubles as the failure flag for the loop above, so every
       break on an error has to write one first. */
    if (error->message[0] != '\0') {
        free(text);
        return -1;
    }
    result = hexdata_parse(text, size, image, error);
    free(text);
    return result;
}

void hexdata_free(struct hexdata_image *image)
{
    free(image->source);
    free(image->pixels);
    /* Clearing the pointers makes a second call harmless. The struct itself belongs to the caller
       and is not freed. */
    memset(image, 0, sizeof *image);
}

/* Gives the pixel as 0xRRGGBB and returns 0, or returns -1 and leaves *rgb alone. */
int hexdata_colour(const struct hexdata_image *image, long x, long y, uint32_t *rgb)
{
    uint32_t value;
    if (x < 0 || y < 0 || x >= image->width || y >= image->height || image->pixels == NULL) return -1;
    value = image->pixels[(size_t)y * (size_t)image->width + (size_t)x];
    switch (image->bpp) {
    case 24:
        *rgb = value;
        return 0;
    case 4:
        if (!image->has_table) {
            *rgb = kDefaultColours[value & 15];
            return 0;
        }
        /* parse_row does not compare indices with the table's size, so a 4 bpp pixel may name an
           entry the file never gave: index 9 with an 8-entry table ends here. */
        if (value >= image->table_size) return -1;
        *rgb = image->table[value];
        return 0;
    case 1:
        *rgb = value ? 0xFFFFFF : 0x000000;
        return 0;
    default:
        return -1;
    }
}
