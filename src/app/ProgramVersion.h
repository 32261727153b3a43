#pragma once

#include <QString>

// The program's version. Its one source is the project() line of the top
// CMakeLists.txt (major.minor.release.build), which also names the package.
class ProgramVersion
{
public:
    // "2.0.1.67": what --version and the package say.
    static QString number();
    // "2.0 Release 1 Build 67": the about box's wording.
    static QString releaseText();
    // "Versi 2.0 Build 67": the splash window's wording.
    static QString splashText();
};
