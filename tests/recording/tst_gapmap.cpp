/*
 * Checks GapMap::build, which turns a day's ledger records into gaps between a start and an end
 * time, each with a reason. record() parses a short spec into a 48 kHz stereo LedgerRecord with an
 * open line and, unless the length is "?", a close line. gaps fills measuredFrames for files
 * without a close and renders each gap as "from-to reason". Shutdown, recovered and unclosed are
 * named by hand here because reasonKey gives all three the same key, as notRunningReadsAsSuch
 * checks.
 */
#include "recording/GapMap.h"

#include <QtTest>

namespace {

const QDate day(2026, 12, 12);

QDateTime at(const QString &time)
{
    // Times carry milliseconds, all on the one fixed day.
    return QDateTime(day, QTime::fromString(time, QStringLiteral("HH:mm:ss.zzz")));
}

// "start+seconds ended" makes a closed 48 kHz file, "start+?" one with no
// close line, "start+seconds ended lost@offset:frames" one with a lost stretch;
// a leading "~" one whose open line came before its first sample.
LedgerRecord record(const QString &spec, int index)
{
    // A leading "~" clears the open line's first sample after parsing, so build must place the
    // file from its close line.
    const bool timedAtClose = spec.startsWith(u'~');
    const QStringList parts = spec.mid(timedAtClose ? 1 : 0).split(u' ');
    const QStringList span = parts.at(0).split(u'+');
    LedgerRecord r;
    r.open.logger = 1;
    r.open.file = QStringLiteral("2026-12-12/1_%1.mp3").arg(index);
    r.open.rate = 48000;
    r.open.channels = 2;
    r.open.firstSample = at(span.at(0));
    if (span.at(1) == QLatin1String("?"))
        return r;
    LedgerLine close = r.open;
    close.event = LedgerLine::Event::Close;
    // Seconds become frames: "+3600" gives 172,800,000, and "+1.0001" gives 48004.8, truncated to
    // 48004.
    close.frames = qint64(span.at(1).toDouble() * 48000);
    close.ended = *LedgerLine::endedFromName(parts.at(1));
    if (parts.size() > 2) {
        // mid(5) drops "lost@", so "lost@96000:24000" gives offset 96000 and 24000 lost frames.
        // These are taken out of frames so that frames counts only what was written.
        const QStringList lost = parts.at(2).mid(5).split(u':');
        close.lost = {{lost.at(0).toLongLong(), lost.at(1).toLongLong()}};
        close.lostFrames = lost.at(1).toLongLong();
        close.frames -= close.lostFrames;
    }
    r.close = close;
    // The first sample is cleared only after the close copied the open line, so the close keeps
    // it.
    if (timedAtClose)
        r.open.firstSample = {};
    return r;
}

} // namespace

class tst_GapMap : public QObject
{
    Q_OBJECT

private slots:
    void gaps_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("recording"); // the last open file is the one recording now
        QTest::addColumn<QStringList>("gaps");  // "from-to reason"

        // With no records, the whole range is one no-record gap.
        QTest::newRow("nothing recorded") << QStringList{} << false
                                          << QStringList{"00:00:00.000-23:59:59.999 no-record"};
        QTest::newRow("hourly files join")
            << QStringList{"00:00:00.000+3600 hour", "01:00:00.000+3600 hour", "02:00:00.000+79199 stop"} << false
            << QStringList{"23:59:59.000-23:59:59.999 stopped"};
        // The first file's 48004 frames end at 10:00:01.000, and the 2 ms before the next start is
        // not reported.
        QTest::newRow("rounding is no gap")
            << QStringList{"10:00:00.000+1.0001 hour", "10:00:01.002+1 stop"} << false
            << QStringList{"00:00:00.000-10:00:00.000 no-record", "10:00:02.002-23:59:59.999 stopped"};
        // Each gap takes the reason of the file that ended before it, and the last file's reason
        // runs to the end of the range.
        QTest::newRow("every reason")
            << QStringList{"10:00:00.000+10 stop", "10:00:20.000+10 encoder-died", "10:00:31.000+10 source-lost",
                           "10:00:45.000+10 shutdown", "11:00:00.000+10 recovered", "12:00:00.000+10 hour"}
            << false
            << QStringList{"00:00:00.000-10:00:00.000 no-record", "10:00:10.000-10:00:20.000 stopped",
                           "10:00:30.000-10:00:31.000 encoder-died", "10:00:41.000-10:00:45.000 source-lost",
                           "10:00:55.000-11:00:00.000 shutdown", "11:00:10.000-12:00:00.000 recovered",
                           "12:00:10.000-23:59:59.999 hour"};
        // With no close line, the file's 60 s of measured frames end it at 10:01:00, and the gap
        // after it reads unclosed.
        QTest::newRow("a file left open, measured")
            << QStringList{"10:00:00.000+?", "10:05:00.000+10 stop"} << false
            << QStringList{"00:00:00.000-10:00:00.000 no-record", "10:01:00.000-10:05:00.000 unclosed",
                           "10:05:10.000-23:59:59.999 stopped"};
        // The second file's start comes from its close line, so it joins the first at 09:01:00
        // with no gap.
        QTest::newRow("first sample known at the close")
            << QStringList{"09:00:00.000+60 hour", "~09:01:00.000+10 encoder-died"} << false
            << QStringList{"00:00:00.000-09:00:00.000 no-record", "09:01:10.000-23:59:59.999 encoder-died"};
        // The open file is the one recording now, so nothing after its start up to noon counts as
        // a gap.
        QTest::newRow("recording now") << QStringList{"10:00:00.000+10 stop", "11:00:00.000+?"} << true
                                       << QStringList{"00:00:00.000-10:00:00.000 no-record",
                                                      "10:00:10.000-11:00:00.000 stopped"};
        // At 48 kHz, offset 96000 is 2.000 s and 24000 frames is 0.5 s. A file of 86400 s covers
        // the rest of the day.
        QTest::newRow("lost inside a file")
            << QStringList{"00:00:00.000+86400 stop lost@96000:24000"} << false
            << QStringList{"00:00:02.000-00:00:02.500 ring-overrun"};
    }
    void gaps()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, recording);
        QFETCH(QStringList, gaps);
        QList<LedgerRecord> records;
        for (const QString &file : files)
            records.append(record(file, int(records.size())));
        for (LedgerRecord &r : records) {
            // Only files without a close line get a measured length: 60 s here.
            if (!r.close)
                r.measuredFrames = 60 * 48000; // what the file held
        }
        // While recording, the range ends at noon instead of the day's last millisecond.
        const QDateTime until = recording ? at("12:00:00.000") : at("23:59:59.999");
        QStringList found;
        for (const GapMap::Gap &gap : GapMap::build(records, at("00:00:00.000"), until, recording)) {
            const QString reason = gap.reason == GapMap::Reason::Shutdown    ? QStringLiteral("shutdown")
                                   : gap.reason == GapMap::Reason::Recovered ? QStringLiteral("recovered")
                                   : gap.reason == GapMap::Reason::Unclosed  ? QStringLiteral("unclosed")
                                                                             : GapMap::reasonKey(gap.reason);
            found.append(QStringLiteral("%1-%2 %3")
                             .arg(gap.from.toString(QStringLiteral("HH:mm:ss.zzz")),
                                  gap.to.toString(QStringLiteral("HH:mm:ss.zzz")), reason));
        }
        QCOMPARE(found, gaps);
    }

    void notRunningReadsAsSuch()
    {
        // The three reasons for time when the program was not recording share one key.
        for (const auto reason : {GapMap::Reason::Shutdown, GapMap::Reason::Recovered, GapMap::Reason::Unclosed})
            QCOMPARE(GapMap::reasonKey(reason), QStringLiteral("program-not-running"));
    }
};

QTEST_GUILESS_MAIN(tst_GapMap)
#include "tst_gapmap.moc"
