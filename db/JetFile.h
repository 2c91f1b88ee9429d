#pragma once
// Recognising a catalogue kept by the older Windows program: a Jet (Access)
// database file rather than one of ours.

#include <QString>

namespace catalogue {

enum class JetFormat {
    NotJet,
    Jet3,  // Access 97
    Jet4,  // Access 2000-2003
    Ace,   // Access 2007 and later
};

// Looks only at the file's first bytes; a missing or unreadable file is NotJet.
JetFormat jetFormatOf(const QString &path);

} // namespace catalogue
