#pragma once

#include <QString>

// Judges desktop entries with the desktop-file-utils validator.
class DesktopEntryCheck
{
public:
    // What the validator objects to (errors and warnings); empty for a valid
    // entry. Says so when the validator could not run.
    static QString problems(const QString &file);
};
