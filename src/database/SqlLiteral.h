#pragma once

#include <QDateTime>
#include <QString>

// SQL literals for statement texts built from templates (no bound parameters).

// The text in single quotes. Quotes and backslashes are doubled: the server
// reads a backslash as an escape character, so a lone one would alter the text
// or, before the closing quote, let the text out of its literal.
QString SQLQuoted(const QString &text);

// The date and time of day as given, quoted: '2015-3-7 9:5:3' (no leading
// zeros, fractions of a second dropped).
QString SQLDateTime(const QDateTime &value);
