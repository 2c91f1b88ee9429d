#pragma once
// The characters no text of the catalogue keeps: the control characters (C0
// but tab and line breaks, DEL and C1), the bidirectional embeddings,
// overrides and isolates (U+202A–U+202E, U+2066–U+2069) and the invisible
// U+200B, U+2060 and U+FEFF. Texts from outside are cleaned of them
// (db/TextCleaning), a restore refuses a backup holding them, and what is
// typed or pasted into the program's fields is kept free of them
// (widgets/InputCleaning), so that the program never writes what its own
// restore would refuse.

namespace catalogue {

// Whether `c` is one the cleaning drops from a note (so from any text).
// Inline: it is asked for every character of every imported text.
inline bool isUnwantedCharacter(char32_t c)
{
    if (c >= 0x20 && c < 0x7F) // the common cases first
        return false;
    if (c >= 0xA0 && c < 0x200B)
        return false;
    if (c < 0x20)
        return c != u'\t' && c != u'\n' && c != u'\r';
    if (c <= 0x9F) // DEL and the C1 controls
        return true;
    return c == 0x200B || (c >= 0x202A && c <= 0x202E) || c == 0x2060 || (c >= 0x2066 && c <= 0x2069)
        || c == 0xFEFF;
}

} // namespace catalogue
