/*
 * Writes gaps as standard error lines and as one header value in local time, and reads such lines
 * back. line() and readAll share momentFormat, so a line written here parses back into the same
 * moments.
 */
#include "ClipGap.h"

#include <QRegularExpression>

namespace {

const QString momentFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
const QString clockFormat = QStringLiteral("HH:mm:ss.zzz");
// Room kept at the header's end for the count of gaps left out: ";+" and digits.
constexpr int CountBytes = 12;

} // namespace

QString ClipGap::line() const
{
    return QStringLiteral("celah %1 sampai %2, %3: %4")
        .arg(From.toLocalTime().toString(momentFormat), To.toLocalTime().toString(momentFormat), Key, Text);
}

QList<ClipGap> ClipGap::readAll(const QByteArray &text)
{
    // The times are runs of non-space characters that fromString must then accept; the key may
    // hold only lowercase letters and dashes.
    static const QRegularExpression shape(QStringLiteral("^celah (\\S+) sampai (\\S+), ([a-z-]+): (.+)$"));
    QList<ClipGap> gaps;
    for (const QByteArray &row : text.split('\n')) {
        const QRegularExpressionMatch match = shape.match(QString::fromUtf8(row));
        if (!match.hasMatch())
            continue;
        const ClipGap gap{QDateTime::fromString(match.captured(1), momentFormat),
                          QDateTime::fromString(match.captured(2), momentFormat), match.captured(3), match.captured(4)};
        if (gap.From.isValid() && gap.To.isValid())
            gaps.append(gap);
    }
    return gaps;
}

QByteArray ClipGap::header(const QList<ClipGap> &gaps)
{
    QByteArray list;
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        const ClipGap &gap = gaps.at(i);
        const QByteArray entry = (gap.From.toLocalTime().toString(clockFormat) + u'-'
                                  + gap.To.toLocalTime().toString(clockFormat) + u' ' + gap.Key)
                                     .toLatin1();
        const QByteArray separator = list.isEmpty() ? QByteArray() : QByteArray(";");
        // Example: with list at 3950 bytes, a separator of 1 and an entry of 40, 3950+1+40+12 =
        // 4003 > 4000, so the list ends with ";+N", where N counts this gap and every gap after
        // it. With an empty list the separator is empty, giving just "+N".
        if (list.size() + separator.size() + entry.size() + CountBytes > HeaderBytesAtMost)
            return list + separator + '+' + QByteArray::number(gaps.size() - i);
        list += separator + entry;
    }
    return list;
}
