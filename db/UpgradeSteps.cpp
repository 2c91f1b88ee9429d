// Every change of the catalogue's schema, one numbered step each, in order.
// Version 1 is schema.sql. To change the schema, append a step with the next
// number; never edit or remove one that is on main (a branch whose step was
// overtaken by another one landing first renumbers its own). A step only adds:
// Books and Place keep their columns and meaning, so an older copy of the
// program keeps working on an upgraded file. No index, trigger or view may
// call a function only this program registers. A step that an older copy
// could no longer write safely sets SchemaInfo.OldestWriter to its version.

#include "SchemaVersion.h"

namespace catalogue {

QList<UpgradeStep> programSteps()
{
    return {
        // The file says which version it is and which program it belongs to
        // (the marks are stamped by every upgrade), and which is the oldest
        // version that may still write it.
        {2,
         {QStringLiteral("CREATE TABLE SchemaInfo (\n"
                         "  Single       INTEGER PRIMARY KEY CHECK (Single = 1),\n"
                         "  OldestWriter INTEGER NOT NULL\n"
                         "               CHECK (typeof(OldestWriter) = 'integer' AND OldestWriter >= 1)\n"
                         ")"),
          QStringLiteral("INSERT INTO SchemaInfo (Single, OldestWriter) VALUES (1, 1)")}},
        // The books' ISBNs (as typed, and the 13-digit form they are matched
        // by), and the answers of the lookup service, so that a number is asked
        // once. A deleted book takes its ISBN with it.
        {3,
         {QStringLiteral("CREATE TABLE BookIsbn (\n"
                         "  Book   INTEGER PRIMARY KEY\n"
                         "         REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE,\n"
                         "  Typed  TEXT NOT NULL\n"
                         "         CHECK (typeof(Typed) = 'text' AND length(Typed) IN (10, 13)),\n"
                         "  Isbn13 TEXT NOT NULL\n"
                         "         CHECK (typeof(Isbn13) = 'text' AND length(Isbn13) = 13)\n"
                         ")"),
          QStringLiteral("CREATE INDEX BookIsbnBy13 ON BookIsbn (Isbn13)"),
          QStringLiteral("CREATE TABLE IsbnLookup (\n"
                         "  Isbn13     TEXT PRIMARY KEY\n"
                         "             CHECK (typeof(Isbn13) = 'text' AND length(Isbn13) = 13),\n"
                         "  Found      INTEGER NOT NULL CHECK (Found IN (0, 1)),\n"
                         "  Title      TEXT,\n"
                         "  Authors    TEXT,\n"
                         "  Publishers TEXT,\n"
                         "  Published  TEXT,\n"
                         "  Asked      TEXT NOT NULL\n"
                         "             CHECK (Asked GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]')\n"
                         ")")}},
        // Lending: the people books are lent to and the loans. A name is
        // unique ignoring case and ё/е through FoldedName, which the program
        // computes when it writes (no function of its own in the schema). At
        // most one open loan per book, kept by the file itself. Deleting a
        // book deletes its loans; a copy whose connection leaves foreign keys
        // off may still leave a loan without its book, which readers skip.
        {4,
         {QStringLiteral("CREATE TABLE People (\n"
                         "  IDPerson   INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                         "  Name       TEXT NOT NULL\n"
                         "             CHECK (typeof(Name) = 'text' AND length(Name) BETWEEN 1 AND 255),\n"
                         "  FoldedName TEXT NOT NULL UNIQUE\n"
                         "             CHECK (typeof(FoldedName) = 'text' AND length(FoldedName) BETWEEN 1 AND 255),\n"
                         "  Des        TEXT\n"
                         "             CHECK (Des IS NULL OR (typeof(Des) = 'text' AND length(Des) <= 255))\n"
                         ")"),
          QStringLiteral("CREATE TABLE Loans (\n"
                         "  IDLoan     INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                         "  Book       INTEGER NOT NULL\n"
                         "             REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE\n"
                         "             CHECK (typeof(Book) = 'integer'),\n"
                         "  Person     INTEGER NOT NULL\n"
                         "             REFERENCES People (IDPerson) ON UPDATE RESTRICT ON DELETE RESTRICT\n"
                         "             CHECK (typeof(Person) = 'integer'),\n"
                         "  LentOn     TEXT NOT NULL CHECK (date(LentOn) IS LentOn),\n"
                         "  DueOn      TEXT CHECK (DueOn IS NULL OR (date(DueOn) IS DueOn AND DueOn >= LentOn)),\n"
                         "  ReturnedOn TEXT CHECK (ReturnedOn IS NULL OR (date(ReturnedOn) IS ReturnedOn\n"
                         "                                               AND ReturnedOn >= LentOn)),\n"
                         "  Des        TEXT\n"
                         "             CHECK (Des IS NULL OR (typeof(Des) = 'text' AND length(Des) <= 255))\n"
                         ")"),
          QStringLiteral("CREATE UNIQUE INDEX OneOpenLoanPerBook ON Loans (Book) WHERE ReturnedOn IS NULL"),
          QStringLiteral("CREATE INDEX LoansByBook ON Loans (Book, LentOn)"),
          QStringLiteral("CREATE INDEX LoansByPerson ON Loans (Person)")}},
        // A book's details beside it: the people beside the author with
        // their roles, in order; the imprint; the series or set it belongs
        // to with its number there; the user's labels; whether it is read
        // and whether it is on the shelf or wanted. Series and label names
        // are unique ignoring case and ё/е through FoldedName, as people's
        // are. A book without details has no rows here; deleting a book
        // deletes its rows.
        {5,
         {QStringLiteral("CREATE TABLE Series (\n"
                         "  IDSeries   INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                         "  Name       TEXT NOT NULL\n"
                         "             CHECK (typeof(Name) = 'text' AND length(Name) BETWEEN 1 AND 255),\n"
                         "  FoldedName TEXT NOT NULL UNIQUE\n"
                         "             CHECK (typeof(FoldedName) = 'text' AND length(FoldedName) BETWEEN 1 AND 255),\n"
                         "  FullTitle  TEXT\n"
                         "             CHECK (FullTitle IS NULL OR (typeof(FullTitle) = 'text'\n"
                         "                                          AND length(FullTitle) BETWEEN 1 AND 255)),\n"
                         "  Volumes    INTEGER\n"
                         "             CHECK (Volumes IS NULL OR (typeof(Volumes) = 'integer'\n"
                         "                                        AND Volumes BETWEEN 1 AND 1000))\n"
                         ")"),
          QStringLiteral("CREATE TABLE BookSeries (\n"
                         "  Book   INTEGER PRIMARY KEY\n"
                         "         REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE,\n"
                         "  Series INTEGER NOT NULL\n"
                         "         REFERENCES Series (IDSeries) ON UPDATE RESTRICT ON DELETE RESTRICT\n"
                         "         CHECK (typeof(Series) = 'integer'),\n"
                         "  Number TEXT\n"
                         "         CHECK (Number IS NULL OR (typeof(Number) = 'text' AND length(Number) BETWEEN 1 AND 20))\n"
                         ")"),
          QStringLiteral("CREATE INDEX BookSeriesBySeries ON BookSeries (Series)"),
          QStringLiteral("CREATE TABLE Labels (\n"
                         "  IDLabel    INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                         "  Name       TEXT NOT NULL\n"
                         "             CHECK (typeof(Name) = 'text' AND length(Name) BETWEEN 1 AND 255),\n"
                         "  FoldedName TEXT NOT NULL UNIQUE\n"
                         "             CHECK (typeof(FoldedName) = 'text' AND length(FoldedName) BETWEEN 1 AND 255)\n"
                         ")"),
          QStringLiteral("CREATE TABLE BookLabels (\n"
                         "  Book  INTEGER NOT NULL\n"
                         "        REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE\n"
                         "        CHECK (typeof(Book) = 'integer'),\n"
                         "  Label INTEGER NOT NULL\n"
                         "        REFERENCES Labels (IDLabel) ON UPDATE RESTRICT ON DELETE CASCADE\n"
                         "        CHECK (typeof(Label) = 'integer'),\n"
                         "  PRIMARY KEY (Book, Label)\n"
                         ")"),
          QStringLiteral("CREATE INDEX BookLabelsByLabel ON BookLabels (Label)"),
          QStringLiteral("CREATE TABLE BookPeople (\n"
                         "  Book     INTEGER NOT NULL\n"
                         "           REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE\n"
                         "           CHECK (typeof(Book) = 'integer'),\n"
                         "  Position INTEGER NOT NULL CHECK (typeof(Position) = 'integer' AND Position >= 1),\n"
                         "  Role     TEXT NOT NULL\n"
                         "           CHECK (typeof(Role) = 'text' AND length(Role) BETWEEN 1 AND 64),\n"
                         "  Name     TEXT NOT NULL\n"
                         "           CHECK (typeof(Name) = 'text' AND length(Name) BETWEEN 1 AND 255),\n"
                         "  PRIMARY KEY (Book, Position)\n"
                         ")"),
          QStringLiteral("CREATE TABLE BookImprint (\n"
                         "  Book      INTEGER PRIMARY KEY\n"
                         "            REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE,\n"
                         "  City      TEXT\n"
                         "            CHECK (City IS NULL OR (typeof(City) = 'text' AND length(City) BETWEEN 1 AND 255)),\n"
                         "  Publisher TEXT\n"
                         "            CHECK (Publisher IS NULL OR (typeof(Publisher) = 'text'\n"
                         "                                         AND length(Publisher) BETWEEN 1 AND 255)),\n"
                         "  Year      INTEGER\n"
                         "            CHECK (Year IS NULL OR (typeof(Year) = 'integer' AND Year BETWEEN 1450 AND 9999)),\n"
                         "  Pages     INTEGER\n"
                         "            CHECK (Pages IS NULL OR (typeof(Pages) = 'integer' AND Pages BETWEEN 1 AND 100000)),\n"
                         "  Language  TEXT\n"
                         "            CHECK (Language IS NULL OR (typeof(Language) = 'text'\n"
                         "                                        AND length(Language) BETWEEN 1 AND 64))\n"
                         ")"),
          // Reading: 0 not read, 1 being read, 2 read. Wanted: 1 wanted, not yet on the shelf.
          QStringLiteral("CREATE TABLE BookStatus (\n"
                         "  Book    INTEGER PRIMARY KEY\n"
                         "          REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE,\n"
                         "  Reading INTEGER NOT NULL CHECK (Reading IN (0, 1, 2)),\n"
                         "  Wanted  INTEGER NOT NULL CHECK (Wanted IN (0, 1))\n"
                         ")"),
          QStringLiteral("CREATE INDEX BookStatusWanted ON BookStatus (Wanted)")}},
        // Identities that travel between catalogues (two computers, one
        // library): for every merged row, its identity, the digest of its
        // values as the program last saw them, when that was (UTC) and the
        // digest agreed at the last merge; and the identities of rows deleted.
        // No trigger watches Books or Place: a row whose values no longer
        // match its digest was changed by some writer since, so older copies
        // keep writing the file as before.
        {6,
         {QStringLiteral("CREATE TABLE RowIdentity (\n"
                         "  Kind      TEXT NOT NULL CHECK (typeof(Kind) = 'text' AND length(Kind) BETWEEN 1 AND 32),\n"
                         "  RowKey    INTEGER NOT NULL CHECK (typeof(RowKey) = 'integer'),\n"
                         "  Uid       TEXT NOT NULL UNIQUE CHECK (typeof(Uid) = 'text' AND length(Uid) = 32),\n"
                         "  Hash      INTEGER NOT NULL CHECK (typeof(Hash) = 'integer'),\n"
                         "  Base      INTEGER NOT NULL CHECK (typeof(Base) = 'integer'),\n"
                         "  ChangedAt TEXT NOT NULL CHECK (typeof(ChangedAt) = 'text' AND length(ChangedAt) = 24),\n"
                         "  PRIMARY KEY (Kind, RowKey)\n"
                         ")"),
          QStringLiteral("CREATE TABLE RowDeleted (\n"
                         "  Uid       TEXT PRIMARY KEY CHECK (typeof(Uid) = 'text' AND length(Uid) = 32),\n"
                         "  Kind      TEXT NOT NULL CHECK (typeof(Kind) = 'text' AND length(Kind) BETWEEN 1 AND 32),\n"
                         "  Hash      INTEGER NOT NULL CHECK (typeof(Hash) = 'integer'),\n"
                         "  DeletedAt TEXT NOT NULL CHECK (typeof(DeletedAt) = 'text' AND length(DeletedAt) = 24)\n"
                         ")")}},
        // The books' covers, by the name of the picture in the covers' folder
        // beside the catalogue: the SHA-256 of its bytes in 64 hex digits, so
        // that no other text, from a backup or another catalogue, can name a
        // file. Backups share the pictures. A deleted book takes its cover's
        // name with it; the picture goes once no kept backup names it.
        {7,
         {QStringLiteral("CREATE TABLE BookCover (\n"
                         "  Book    INTEGER PRIMARY KEY\n"
                         "          REFERENCES Books (IDKey) ON UPDATE CASCADE ON DELETE CASCADE,\n"
                         "  Picture TEXT NOT NULL\n"
                         "          CHECK (typeof(Picture) = 'text' AND length(Picture) = 64\n"
                         "                 AND Picture NOT GLOB '*[^0-9a-f]*')\n"
                         ")"),
          QStringLiteral("CREATE INDEX BookCoverPicture ON BookCover (Picture)")}},
        // The file's change counter at which the records of the rows were
        // last known to agree with the rows (db/RecordsInSync.h): while the
        // counter still says so, opening compares nothing. No row until the
        // first comparison; any writer moving the counter makes it stale.
        {8,
         {QStringLiteral("CREATE TABLE RecordsInSync (\n"
                         "  Single  INTEGER PRIMARY KEY CHECK (Single = 1),\n"
                         "  Counter INTEGER NOT NULL\n"
                         "          CHECK (typeof(Counter) = 'integer' AND Counter BETWEEN 0 AND 4294967295)\n"
                         ")")}},
    };
}

} // namespace catalogue
