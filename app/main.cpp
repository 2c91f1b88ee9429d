// Стеллана: a catalogue of the books a person owns, kept in "db.mdb" in the
// working folder. Takes nothing on its command line and reads no settings.

#include "Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    return startup::run();
}
