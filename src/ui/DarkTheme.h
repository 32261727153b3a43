#pragma once

class QApplication;

// The program's look: Fusion with a dark palette, and the windows' font.
class DarkTheme
{
public:
    static void apply(QApplication &app);
};
