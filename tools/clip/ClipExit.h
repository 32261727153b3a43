#pragma once

#include <QString>

// How airvault-clip ends, as its help tells it and its CGI reads it.
struct ClipExit
{
    enum Code {
        Done = 0,
        Nothing = 1, // nothing recorded in the range, or the cut failed
        Usage = 2,
        Gaps = 3,
        NoSite = 4, // the site file is missing, unreadable or malformed, or does not list the logger
    };
    // The start of an exit-1 message when the recordings were there and the
    // cut itself failed: the CGI's fault, not the request's.
    static inline const QString CutFailedText = QStringLiteral("Pemotongan gagal: ");
};
