#pragma once

#include <QLatin1String>
#include <QString>

// Where the program keeps config.ini and schedules.ini. A program folder the
// user may write (a build folder, a portable copy) keeps them beside the
// executable. An installed program's folder is not written: one the user
// cannot write, or any under /usr, which belongs to the package manager even
// when root runs the program. Its settings live in the user's folder
// $XDG_CONFIG_HOME/airvault/, seeded from the program folder's own copies.
class SettingsFolder
{
public:
    static constexpr QLatin1String ConfigName{"config.ini"};
    static constexpr QLatin1String SchedulesName{"schedules.ini"};

    // The settings folder (with a trailing slash) of a program whose folder is
    // `programFolder`. The user's folder is created when first needed and given
    // the program folder's settings files that it lacks; none is overwritten.
    static QString forProgram(const QString &programFolder);

    // $XDG_CONFIG_HOME/airvault/, by default ~/.config/airvault/.
    static QString userFolder();

    // Whether the settings stay in the program folder itself.
    static bool keepsSettings(const QString &programFolder);

    // Why `folder` cannot hold the settings (missing, not a folder, not
    // writable), for the operator; empty when it can.
    static QString problem(const QString &folder);
};
