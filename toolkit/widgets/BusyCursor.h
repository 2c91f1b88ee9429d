#pragma once
// The busy cursor while the program waits for a catalogue that another
// program has locked.

class TADOConnection;

// From the moment a wait of `connection` for a lock has lasted a moment, every
// window shows the busy cursor, until the program is back in a message loop
// (the waiting handler has finished, or shows a message).
void showBusyCursorWhileWaiting(TADOConnection *connection);
