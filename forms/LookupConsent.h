#pragma once
// Whether books may be looked up by ISBN on the network: the user is asked
// the first time, and the answer is kept in the user's settings.

class QWidget;

// True when the user agrees; asks when never asked before.
bool lookupAllowed(QWidget *parent);
