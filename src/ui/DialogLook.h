#pragma once

#include <QFont>

class QWidget;

// What every dialog of the program shares in look and placement.
class DialogLook
{
public:
    // Tahoma at a fixed pixel size, so the dialogs' fixed sizes hold whatever
    // the screen's font scaling.
    static QFont tahoma(int pixels, bool bold);
    // Dialogs open in the middle of the screen rather than over their owner.
    static void centreOnScreen(QWidget &dialog);
};
