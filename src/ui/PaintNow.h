#pragma once

class QWidget;

// Puts a window's current content on screen while the main thread keeps
// working without returning to its event loop (the splash texts, the main
// window before the database is reached).
class PaintNow
{
public:
    // A window that has just been shown is not mapped yet and cannot be
    // painted: events other than the user's are processed until it is, for
    // at most `maxWaitMs`.
    static void paint(QWidget &window, int maxWaitMs = 1000);
};
