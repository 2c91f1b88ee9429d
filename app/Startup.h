#pragma once
// Start-up and the window set, shared by the program and by the tests.

namespace startup {

// The application object's set-up: pictures, Qt's texts in Russian, program icon, title. Needs the
// QApplication.
void initialize();

// Creates the six windows in order, Form1 first (the main window). A failure
// while a window is built propagates with that window's reference empty.
void createWindows();

// Destroys the six windows and empties their references. Used at the end of
// the program and between tests.
void destroyWindows();

// Start-up: initialise, create the windows and show the main window. A
// catalogue locked by another program is waited for once in all of it.
void start();

// The whole program once the QApplication exists: initialise, create the
// windows, show the main window and run until it closes, all inside one guard
// that shows any failure escaping them. Returns 0.
int run();

} // namespace startup
