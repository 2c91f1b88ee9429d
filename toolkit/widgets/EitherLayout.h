#pragma once
// Mnemonics in either keyboard layout. Russian desktops switch between the
// Russian and the English layout; with the English one active, Alt and the
// key that carries "К" gives Alt+R, and a Cyrillic mnemonic ("&Каталог")
// would not answer. Once this is on, every Cyrillic mnemonic of the program
// (menus, buttons, labels of fields) also answers to the same key in the
// Latin layout (ЙЦУКЕН over QWERTY), in the menu bar, in an open menu and in
// every window, without changing what is shown. A shortcut or mnemonic that
// does use the Latin letter keeps it.

class QChar;

// Turns it on for the whole program. Needs the QApplication; once is enough.
void answerMnemonicsInEitherLayout();

// The Cyrillic letter (lower case) that the Russian layout puts on the key
// that gives `latinKey` (Qt::Key_R → 'к') in the Latin one; a null QChar for
// other keys.
QChar cyrillicOnSameKey(int latinKey);
