#pragma once

#include "ClipRange.h"

#include <QByteArray>
#include <QString>

// The CGI's query string: exactly logger, from and to, each once, and at
// most once gaps=silence, in any order. Nothing is decoded but "%3A", the
// colon a browser's form encodes, so an encoded slash or any other escape is
// refused as it stands.
class ClipQuery
{
public:
    static inline const QString UnknownText = QStringLiteral(
        "Permintaan tidak dikenal: yang diterima hanya logger, from dan to, masing-masing sekali, dan bila perlu "
        "gaps=silence.");

    // Empty when `query` names a clip, which goes to `range`, and
    // `fillGaps` says whether it asked for silence in its gaps; else the
    // plain Indonesian sentence for the 400 answer.
    static QString parse(const QByteArray &query, ClipRange *range, bool *fillGaps);
};
