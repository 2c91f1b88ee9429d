#pragma once
// What is typed or pasted into a field of the program is kept free of the
// characters no text of the catalogue keeps (data/UnwantedCharacters.h): a
// title copied from a web page often carries a U+200B or a bidi mark that
// cannot be seen, and a catalogue holding one could no longer be restored
// from its own backup. Once this is on, every one-line field (a combo box's
// too) holds its text without them, whatever put it there, before a data
// field writes its record from it; a text field of several lines drops them
// from what is typed or pasted while it has the focus.

// Turns it on for the whole program. Needs the QApplication; once is enough.
void dropUnwantedCharactersOnInput();

class QString;

// `text` without those characters; `position` (a cursor in `text`) moved
// back by the ones dropped before it.
QString withoutUnwantedCharacters(const QString &text, int *position = nullptr);
