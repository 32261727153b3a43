#pragma once

#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>

// Which stretches of which recordings of one logger make a clip: the files
// found by their names in the day and month folders of the record folder,
// each starting at its ledger's first sample (its name's moment where no
// ledger names it: recordings from before the ledger) and as long as ffprobe
// finds it.
class ClipPlan
{
public:
    struct Piece
    {
        QString File;   // full path
        double From = 0; // seconds into the file
        double To = 0;
    };

    ClipPlan(QString recordFolder, int logger);

    // The pieces in time order; empty when nothing was recorded in the range.
    QList<Piece> pieces(const QDateTime &from, const QDateTime &to) const;

    // The ffmpeg concat list of `pieces`.
    static QByteArray concatList(const QList<Piece> &pieces);

    // Length in seconds by ffprobe; negative when it cannot tell.
    static double length(const QString &file);

    // Makes `process` end when this process ends, however it ends: a clip
    // abandoned by its caller leaves nothing running.
    static void endsWithThisProcess(QProcess &process);

private:
    struct Recording
    {
        QString File;
        QDateTime Start;
    };
    QList<Recording> recordings(const QDate &day) const;

    QString m_recordFolder;
    int m_logger;
};
