#pragma once
// A window larger than the screen it opens on (at a scale of 2 on a
// 1280 × 1024 screen, most of them are) is made to fit: a window whose
// layout allows it gets smaller; otherwise its contents scroll at their
// places inside it, with its row of buttons kept outside the scrolled part,
// so that every button stays on screen. A window that fits is left as it is.

class QWidget;

// Fits the window, not yet shown, into the available area of its screen,
// leaving `frame` (the window manager's frame, left + right and top +
// bottom) around it. True when it had to change.
bool fitToScreen(QWidget *window, int frameWidth, int frameHeight);

// Does the same for every other window of the program (Qt's dialogs and
// message boxes, dialogs of the program's own that are no TForm) as it is
// first shown, and keeps it on the screen. Needs the QApplication; once is enough.
void fitEveryWindowToScreen();
