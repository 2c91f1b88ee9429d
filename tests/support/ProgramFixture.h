#pragma once
// The program on a catalogue of its own, for one test:
//   - a catalogue file made by TestCatalogue in a temporary folder, which
//     becomes the working directory (the program opens "db.mdb" there);
//   - a ModalDriver, created before anything can show a message box;
//   - start() runs the real start-up (the six windows, in order) and shows the
//     main window as the message loop would;
//   - the destructor destroys the six windows, empties Form1..Form6 and
//     restores the working directory, so the next test starts clean.
//
//   ProgramFixture program({{"Кабинет", ""}}, {{"Толстой", "Война и мир", 1, ""}});
//   program.start();
//   QCOMPARE(Form1->DBEdit2->text(), QString("Толстой"));
//
// Give another file name (e.g. "other.mdb") to start with no "db.mdb".

#include "ModalDriver.h"
#include "TestCatalogue.h"

#include <QString>

class ProgramFixture
{
public:
    explicit ProgramFixture(const QList<PlaceRow> &places = {}, const QList<BookRow> &books = {},
                            const QString &fileName = QStringLiteral("db.mdb"));
    ~ProgramFixture();
    ProgramFixture(const ProgramFixture &) = delete;
    ProgramFixture &operator=(const ProgramFixture &) = delete;

    // Initialise, create the six windows, show the main window and wait until
    // it is on screen. Message boxes on the way are answered by modals().
    void start();
    // The same, short of showing the main window (which reloads the list and,
    // by closing the connection, closes the other queries).
    void create();
    // Destroy the windows now (the destructor does it too).
    void stop();

    TestCatalogue &catalogue() { return catalogue_; }
    ModalDriver &modals() { return modals_; }
    QString folder() const { return catalogue_.folder(); }

private:
    QString previousDir_;
    TestCatalogue catalogue_;
    ModalDriver modals_;
    bool started_ = false;
};

// Selects the main list's row of the book with this key; false when the list
// does not show it.
bool selectBookRow(const QString &key);
