#pragma once

#include <QFont>

class QFormLayout;
class QLabel;
class QWidget;

// What every dialog of the program shares in look and placement.
class DialogLook
{
public:
    // Tahoma at a fixed pixel size, so the dialogs' fixed sizes hold whatever
    // the screen's font scaling.
    static QFont tahoma(int pixels, bool bold);
    // The help under a setting: plain, a size smaller than the settings,
    // wrapped, selectable.
    static QLabel *helpLabel(const QString &objectName, QWidget *parent);
    // Text of several lines with room between them: Tahoma's own line gap is
    // so small that descenders touch the capitals of the line below.
    static void setSpacedText(QLabel &label, const QString &text);
    // A setting's row with its help right under its field, the two as one,
    // so the help never runs into the next setting; hiding the help closes
    // its gap.
    static void addRowWithHelp(QFormLayout &form, const QString &label, QWidget *field, QLabel *help);
    // Dialogs open in the middle of the screen rather than over their owner.
    static void centreOnScreen(QWidget &dialog);
};
