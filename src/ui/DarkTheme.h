#pragma once

class QApplication;

// The program's look: Fusion with a dark palette.
class DarkTheme
{
public:
    static void apply(QApplication &app);
};
