/*
 * Checks the JSON-lines ledger format and its reader. A LedgerLine must round-trip through toJson
 * and fromJson with fixed key names, and each end reason must have its own text name.
 * LedgerReader::read takes a device or a path and keeps good lines in file order. It reports each
 * rejected line with its line number and a reason, and still counts the file as opened. Two
 * helpers build the records: closeLine starts from openLine and adds frame counts, lost stretches,
 * an end reason and a hash.
 */
#include "recording/LedgerReader.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QtTest>

namespace {

// Fills only the fields an open record carries; event keeps LedgerLine's default, while closeLine
// sets Close explicitly.
LedgerLine openLine()
{
    LedgerLine line;
    line.logger = 2;
    line.file = QStringLiteral("2026-12-12/2_14-00-00.mp3");
    line.encoder = QStringLiteral("MP3 (LAME)");
    line.command = QStringLiteral("lame -r -s 48 -q 5 -b 128 -m j - \"/rec/2026-12-12/2_14-00-00.mp3\"");
    line.rate = 48000;
    line.channels = 2;
    // The offset is 7 * 3600 seconds, which the written text must show as +07:00, with the
    // milliseconds kept.
    line.firstSample = QDateTime(QDate(2026, 12, 12), QTime(13, 59, 59, 981), QTimeZone(7 * 3600));
    return line;
}

LedgerLine closeLine()
{
    LedgerLine line = openLine();
    line.event = LedgerLine::Event::Close;
    // 172800000 frames at the 48000 rate is 3600 seconds, one whole hour, matching ended = Hour
    // below.
    line.frames = 172800000;
    line.lostFrames = 4800;
    // Each pair is [offset, count]; the counts 1200 + 3600 add up to the 4800 in lostFrames.
    line.lost = {{96000, 1200}, {1440000, 3600}};
    line.ended = LedgerLine::Ended::Hour;
    line.sha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    return line;
}

} // namespace

class tst_LedgerReader : public QObject
{
    Q_OBJECT

private slots:
    void linesKeepTheirKeys()
    {
        const LedgerLine line = closeLine();
        // toJson must give one JSON object with no line break, because a break would split the
        // record across two ledger lines.
        const QByteArray json = line.toJson();
        QVERIFY(!json.contains('\n'));
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        // QJsonObject::keys returns keys sorted, not in write order; "silent" is present though
        // closeLine never sets it, so close records always carry it.
        QCOMPARE(o.keys(), (QStringList{"channels", "command", "encoder", "ended", "event", "file", "first_sample",
                                        "frames", "logger", "lost", "lost_frames", "rate", "sha256", "silent"}));
        QCOMPARE(o.value("first_sample").toString(), QStringLiteral("2026-12-12T13:59:59.981+07:00"));
        QCOMPARE(o.value("ended").toString(), QStringLiteral("hour"));
        QCOMPARE(o.value("event").toString(), QStringLiteral("close"));
        // Reading the text back must give an equal line, so the offset, the milliseconds and the
        // lost pairs all survive.
        QCOMPARE(LedgerLine::fromJson(json), std::optional<LedgerLine>(line));

        // Open records leave out the close-only keys: frames, lost, lost_frames, ended, sha256 and
        // silent.
        const QJsonObject opened = QJsonDocument::fromJson(openLine().toJson()).object();
        QCOMPARE(opened.keys(), (QStringList{"channels", "command", "encoder", "event", "file", "first_sample",
                                             "logger", "rate"}));
    }

    // Each Ended value is paired with its written name; the enum is carried as an int column and
    // cast back in the test.
    void everyEndHasItsName_data()
    {
        QTest::addColumn<int>("ended");
        QTest::addColumn<QString>("name");
        QTest::newRow("stop") << int(LedgerLine::Ended::Stop) << "stop";
        QTest::newRow("hour") << int(LedgerLine::Ended::Hour) << "hour";
        QTest::newRow("died") << int(LedgerLine::Ended::EncoderDied) << "encoder-died";
        QTest::newRow("source") << int(LedgerLine::Ended::SourceLost) << "source-lost";
        QTest::newRow("shutdown") << int(LedgerLine::Ended::Shutdown) << "shutdown";
        QTest::newRow("recovered") << int(LedgerLine::Ended::Recovered) << "recovered";
    }
    void everyEndHasItsName()
    {
        QFETCH(int, ended);
        QFETCH(QString, name);
        LedgerLine line = closeLine();
        line.ended = LedgerLine::Ended(ended);
        QCOMPARE(QJsonDocument::fromJson(line.toJson()).object().value("ended").toString(), name);
        // Checks the reverse direction too: the name read back yields the same Ended value.
        QCOMPARE(LedgerLine::fromJson(line.toJson())->ended, line.ended);
    }

    // A hand-edited ledger, and one whose last line a power cut left half
    // written: each bad line is told with its number and why, in the
    // operator's words.
    void badLinesAreReportedAndSkipped()
    {
        const LedgerLine open = openLine();
        const QByteArray good = closeLine().toJson();
        // Cuts the record just before the "frames" key, so the text stops after a comma and the
        // JSON is unterminated.
        const QByteArray cut = good.left(good.indexOf("\"frames\"")); // broken off after a comma
        QByteArray text = open.toJson() + '\n'                               // 1
                          + "{\"event\":\"open\",\"logger\":2,\n"              // 2: not JSON
                          + "\n"                                             // 3: blank, ignored
                          + good + '\n'                                      // 4
                          + "[1,2,3]\n"                                      // 5: not an object
                          + "{\"event\":\"opened\",\"logger\":1,\"file\":\"a\",\"rate\":1,\"channels\":1}\n" // 6
                          + QByteArray(good).replace("\"hour\"", "\"later\"") + '\n' // 7: unknown end
                          + QByteArray(good).replace("[96000,1200]", "[96000]") + '\n' // 8: half a stretch
                          + good + '\n'                                      // 9
                          + QByteArray(good).replace("\"rate\"", "\"hz\"") + '\n'     // 10: no rate
                          + QByteArray(good).replace("T13:59", " jam 13:59") + '\n' // 11: not a time
                          + cut;                                             // 12: cut short
        // read also accepts any open QIODevice, so the ledger text can come from memory.
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const LedgerReader::Result result = LedgerReader::read(buffer);
        // Bad lines do not fail the read: opened stays true and the three good lines (1, 4 and 9)
        // come back in order.
        QVERIFY(result.opened);
        QCOMPARE(result.lines.size(), 3);
        QCOMPARE(result.lines.at(0), open);
        QCOMPARE(result.lines.at(1), closeLine());
        QCOMPARE(result.lines.at(2), closeLine());
        // Each BadLine is formatted as "number: reason" so the whole list can be compared in file
        // order.
        QStringList bad;
        for (const LedgerReader::BadLine &line : result.bad)
            bad.append(QStringLiteral("%1: %2").arg(line.number).arg(line.reason));
        QCOMPARE(bad, (QStringList{"2: JSON tidak sah pada posisi 27",
                                   "5: bukan objek JSON",
                                   "6: event bukan \"open\" ataupun \"close\"",
                                   "7: frames, lost_frames atau ended tidak ada",
                                   "8: lost memuat bagian yang bukan [offset, jumlah]",
                                   "10: logger, file, rate atau channels tidak ada",
                                   "11: first_sample bukan waktu ISO 8601",
                                   QStringLiteral("12: JSON tidak sah pada posisi %1").arg(cut.size())}));
    }

    // The expected texts are the same words LedgerWriter::errorText gives for ENOENT and EISDIR.
    void unreadableFileIsAnError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::newRow("no folder") << "/nonexistent/ledger-2026-12-12.jsonl" << "folder tidak ada";
        QTest::newRow("a folder in its place") << "/" << "berupa folder, bukan berkas";
    }
    void unreadableFileIsAnError()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        const LedgerReader::Result result = LedgerReader::read(path);
        // A file that cannot be opened gives opened false and an error text instead of bad lines.
        QVERIFY(!result.opened);
        QCOMPARE(result.error, error);
    }
};

QTEST_GUILESS_MAIN(tst_LedgerReader)
#include "tst_ledgerreader.moc"
