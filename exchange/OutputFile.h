#pragma once
// A file written whole or not at all: under a temporary name beside the
// target, renamed over it at the end (replacing a file of that name: the save
// dialog has asked first). Dropped without a trace when not committed.

#include <QSaveFile>
#include <QString>

namespace exchange {

class OutputFile
{
public:
    // Raises ExchangeError when the folder refuses the file.
    explicit OutputFile(const QString &path);
    QIODevice &device() { return file_; }
    // Raises ExchangeError when the file could not be finished; then the
    // target is as it was.
    void commit();

private:
    QSaveFile file_;
};

} // namespace exchange
