// The catalogue's `like`: "%" any run of characters, "_" one character, no
// case told apart in any alphabet, and "ё" equal to "е" as Russian readers
// expect. It replaces the engine's own like(X,Y) and like(X,Y,ESC), so
// statements keep their text.

#include "ADO.h"
#include "TextFolding.h"

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using textfolding::decode;
using textfolding::fold;

// Above anything decode() can return (at most 0x1FFFFF), so the wildcard never collides with a
// real character, and an escaped "_" stays distinct from it.
constexpr char32_t kAnyOne = 0xFFFFFFFF; // "_" in a compiled pattern

// A pattern folded once per statement: its runs between "%" signs.
struct CompiledPattern
{
    std::vector<char32_t> chars; // all runs, one after another
    // "a%bc" gives chars a, b, c and runs {0, 1} and {1, 2}.
    std::vector<std::pair<int, int>> runs; // begin, length in chars
    bool leadingAny = false;  // starts with "%"
    bool trailingAny = false; // ends with "%"
    char32_t escape = 0;
    bool hasEscape = false;
    std::string source; // the pattern's UTF-8, to tell a changed pattern
};

// The caller owns the result; foldingLike hands it to the engine with a deleter. Characters are
// folded here because matches() compares them directly with a folded subject.
CompiledPattern *compile(const unsigned char *text, int bytes, bool hasEscape, char32_t escape)
{
    auto *pattern = new CompiledPattern;
    pattern->source.assign(reinterpret_cast<const char *>(text), size_t(bytes));
    pattern->hasEscape = hasEscape;
    pattern->escape = escape;
    const unsigned char *p = text;
    const unsigned char *end = text + bytes;
    bool inRun = false;
    bool first = true;
    bool lastWasAny = false;
    while (p < end) {
        char32_t c = decode(p, end);
        bool literal = false;
        // Tested before "%" and "_", so an escaped sign is an ordinary character: with "\" as the
        // escape, "50\%" is one run of three characters. The escape is compared unfolded, so its
        // case matters.
        if (hasEscape && c == escape) {
            if (p >= end)
                break; // a trailing escape means nothing, as in the engine
            c = decode(p, end);
            literal = true;
        }
        if (!literal && c == '%') {
            if (first)
                pattern->leadingAny = true;
            inRun = false;
            lastWasAny = true;
        } else {
            // A run is opened only when a character arrives, so "a%%b" makes two runs and no empty
            // one. matches() depends on this when it reads run[0].
            if (!inRun) {
                pattern->runs.emplace_back(int(pattern->chars.size()), 0);
                inRun = true;
            }
            pattern->chars.push_back(!literal && c == '_' ? kAnyOne : fold(c));
            ++pattern->runs.back().second;
            lastWasAny = false;
        }
        first = false;
    }
    pattern->trailingAny = lastWasAny;
    return pattern;
}

inline bool runMatchesAt(const char32_t *run, int length, const char32_t *subject)
{
    for (int i = 0; i < length; ++i) {
        if (run[i] != kAnyOne && run[i] != subject[i])
            return false;
    }
    return true;
}

// Pins the first run to the start and the last to the end unless a "%" frees them, then places the
// remaining runs from left to right in what lies between.
bool matches(const CompiledPattern &pattern, const char32_t *s, int n)
{
    const auto &runs = pattern.runs;
    const char32_t *chars = pattern.chars.data();
    if (runs.empty()) // "" or only "%" signs
        return pattern.leadingAny || n == 0;

    int from = 0;
    size_t firstFree = 0;
    size_t lastFree = runs.size();
    if (!pattern.leadingAny) {
        const auto [begin, length] = runs.front();
        // The length test comes first: runMatchesAt checks no bounds and would read past the
        // subject.
        if (length > n || !runMatchesAt(chars + begin, length, s))
            return false;
        from = length;
        firstFree = 1;
        // With no "%" at all the single run must cover the whole subject: "ab" against "abc" has
        // length 2 and n 3, so it fails.
        if (runs.size() == 1 && !pattern.trailingAny)
            return length == n;
    }
    int to = n;
    if (!pattern.trailingAny && lastFree > firstFree) {
        const auto [begin, length] = runs.back();
        // Measured against the room left after the first run, so the two ends cannot share
        // characters: "ab%ba" against "aba" leaves 3 - 2 = 1 place for 2 characters and fails.
        if (length > to - from || !runMatchesAt(chars + begin, length, s + n - length))
            return false;
        to = n - length;
        lastFree = runs.size() - 1;
    }
    // Runs between two "%" signs: the leftmost place of each is as good as any.
    for (size_t r = firstFree; r < lastFree; ++r) {
        const auto [begin, length] = runs[r];
        const char32_t *run = chars + begin;
        const char32_t head = run[0];
        bool found = false;
        for (int at = from; at + length <= to; ++at) {
            if ((head == kAnyOne || s[at] == head) && runMatchesAt(run, length, s + at)) {
                from = at + length;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

void foldingLike(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // The text is asked for before its size because sqlite3_value_text may convert the value, and
    // the size must be that of the converted UTF-8. The engine passes the pattern first: X LIKE Y
    // calls like(Y, X).
    const unsigned char *patternText = sqlite3_value_text(argv[0]);
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    const unsigned char *subjectText = sqlite3_value_text(argv[1]);
    const int subjectBytes = sqlite3_value_bytes(argv[1]);
    if (!patternText || !subjectText)
        return; // NULL, as in the engine

    bool hasEscape = false;
    char32_t escape = 0;
    if (argc == 3) {
        const unsigned char *e = sqlite3_value_text(argv[2]);
        if (!e)
            return;
        const int eBytes = sqlite3_value_bytes(argv[2]);
        const unsigned char *p = e;
        if (eBytes > 0)
            escape = decode(p, e + eBytes);
        // Exactly one code point must use up all the bytes: "ё" takes two and passes, while "ab"
        // leaves one over and is refused.
        if (eBytes == 0 || p != e + eBytes) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        hasEscape = true;
    }

    auto *pattern = static_cast<CompiledPattern *>(sqlite3_get_auxdata(context, 0));
    // The engine can keep the compiled pattern from row to row; it is reused only if the escape
    // and the pattern's bytes are the same.
    if (!pattern || pattern->hasEscape != hasEscape || pattern->escape != escape
        || pattern->source.size() != size_t(patternBytes)
        || std::memcmp(pattern->source.data(), patternText, size_t(patternBytes)) != 0) {
        pattern = compile(patternText, patternBytes, hasEscape, escape);
        sqlite3_set_auxdata(context, 0, pattern,
                            [](void *p) { delete static_cast<CompiledPattern *>(p); });
        // Read back rather than reused: the engine owns the pattern now and may already have
        // deleted it, for instance when short of memory.
        pattern = static_cast<CompiledPattern *>(sqlite3_get_auxdata(context, 0));
        if (!pattern) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }

    // The subject, folded, in a buffer that lives as long as the thread.
    thread_local std::vector<char32_t> buffer;
    // Each code point takes at least one byte, so a slot per byte is enough and the loop below
    // needs no bounds check.
    if (buffer.size() < size_t(subjectBytes))
        buffer.resize(size_t(subjectBytes) + 64);
    char32_t *out = buffer.data();
    const unsigned char *p = subjectText;
    const unsigned char *end = subjectText + subjectBytes;
    while (p < end) {
        const unsigned char b = *p;
        // Must give what fold() gives for ASCII, or the subject would no longer agree with the
        // compiled pattern.
        if (b < 0x80) {
            *out++ = (b >= 'A' && b <= 'Z') ? char32_t(b + 32) : char32_t(b);
            ++p;
        } else {
            *out++ = fold(decode(p, end));
        }
    }
    sqlite3_result_int(context, matches(*pattern, buffer.data(), int(out - buffer.data())) ? 1 : 0);
}

} // namespace

void registerFoldingLike(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Both forms are replaced; otherwise LIKE with an ESCAPE clause would still follow the
    // engine's own rules.
    for (int argc : {2, 3}) {
        const int rc = sqlite3_create_function_v2(db, "like", argc, flags, nullptr, foldingLike,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), rc);
    }
}
