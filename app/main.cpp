// Стеллана: a catalogue of the books a person owns, kept in "db.mdb" in the
// working folder. Reads no settings; of its command line it knows only
// --version and --help, and ignores anything else.

#include "Startup.h"
#include "Version.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("stellana " STELLANA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("Использование: stellana [--help | --version]\n"
                      "Каталог домашней библиотеки. Открывает каталог db.mdb в текущей папке.\n"
                      "\n"
                      "  --help     вывести эту справку\n"
                      "  --version  вывести номер версии");
            return 0;
        }
    }
    QApplication application(argc, argv);
    return startup::run();
}
