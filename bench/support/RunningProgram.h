#pragma once
// The program's six windows on a catalogue, for benchmarks that measure them.

#include <QString>

class QWidget;

namespace benchsupport {

// Whether the window is on screen.
bool exposed(QWidget *window);

// The program's six windows on the catalogue in `folder` (the working folder
// meanwhile), the main window shown, as start-up leaves them.
class RunningProgram
{
public:
    explicit RunningProgram(const QString &folder);
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

private:
    QString previousDir_;
};

} // namespace benchsupport
