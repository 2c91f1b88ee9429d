#pragma once
// A menu entry as a screen reader meets it, with its shortcut. Qt tells an
// entry's shortcut as its only key binding, which Orca takes for the key
// path and does not say; told in the third place (mnemonic, path, shortcut)
// it is said with the entry ("Обновить список F5").

// Turns it on for every menu of the program. Needs the QApplication; once is enough.
void tellMenuShortcuts();
