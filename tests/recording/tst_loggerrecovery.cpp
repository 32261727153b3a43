/*
 * Tests how logger 1 recovers when its encoder dies, when encoder starts keep failing, and when
 * its capture channel is lost and comes back, using EngineRig's simulated clock and backend. Most
 * tests build a Recording, which leaves logger 1 encoding with an empty event log. They then
 * inject a fault on r.backend and move the clock with runSeconds or deliverReports. Finally they
 * compare the log lines, database events, rows, logger state and counters with what recovery
 * should produce. The two helpers read the log timings and step the clock until a wanted state is
 * reached.
 */
#include "support/EngineRig.h"

#include <QtTest>

namespace {

// Every Recording starts at this fixed clock time, so file names and row start times come out the
// same on every run.
const QDateTime Start(QDate(2026, 12, 13), QTime(9, 15, 30));

// Seconds between the clock times of the lines that contain `text`.
QList<qint64> pausesBetween(const RecordingEventLog &events, const QString &text)
{
    QList<qint64> pauses;
    QDateTime previous;
    // logLines and logTimes are read at the same index, so the two lists must stay parallel. The
    // first match only sets previous, so n matching lines give n-1 pauses, and zero or one match
    // gives an empty list.
    for (qsizetype i = 0; i < events.logLines.size(); ++i) {
        if (!events.logLines[i].contains(text))
            continue;
        if (previous.isValid())
            pauses.append(previous.secsTo(events.logTimes[i]));
        previous = events.logTimes[i];
    }
    return pauses;
}

// Runs the clock second by second until logger 1 is in `state`.
bool waitForState(EngineRig &r, LoggerState state, int seconds)
{
    // The state is checked before each step, so a logger already in `state` returns true without
    // the clock moving. Otherwise at most `seconds` one-second steps run, each followed by
    // delivering reports so the backend's changes reach the engine.
    for (int i = 0; i < seconds && r.engine.logger(1).state() != state; ++i) {
        r.runSeconds(1);
        r.deliverReports();
    }
    return r.engine.logger(1).state() == state;
}

// A rig whose logger 1 records by hand since `Start` plus the warm-up.
struct Recording : EngineRig
{
    // Capture must be started and warmed up before the START/STOP press begins recording. The
    // events are cleared last, so tests see only what follows.
    Recording()
        : EngineRig(Start)
    {
        engine.StartCapture(1);
        warmUp();
        engine.StartStopButton(1);
        events.clear();
    }
    // Both handles are read from the logger's current session, so they change after every restart;
    // tests call these again rather than keep an old value.
    AudioBackend::Handle encoder() const { return engine.logger(1).session().EncodeHandle; }
    AudioBackend::Handle channel() const { return engine.logger(1).session().RecordHandle; }
};

} // namespace

class TestLoggerRecovery : public QObject
{
    Q_OBJECT

private slots:
    void deadEncoderIsReplacedAtOnceFromWhereItWasFed()
    {
        Recording r;
        // The session is copied before the fault, so the dead file's name and start can be
        // compared with the rows written afterwards.
        const TAudioRecordSession first = r.engine.logger(1).session();
        r.runSeconds(20);
        r.events.clear();
        // The clock does not move between the kill and the check, so the replacement must happen
        // within this one delivery of reports.
        r.backend.killEncoder(r.encoder());
        r.deliverReports();

        QCOMPARE(r.events.eventsMatching("log"), QStringList({"log Encoder [1] error! kode (1)", "log Encoder [1] started."}));
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Encoding);
        // The replacement encoder is created with EncodeContinue, so it takes up the audio where
        // the dead encoder left off.
        QVERIFY(r.backend.encoders.value(r.encoder()).flags & EncodeContinue);
        // The dead file's row gets its length; the new file has a row of its own.
        QCOMPARE(r.events.eventsMatching("db"), QStringList({"db duration 1", "db start 1"}));
        QCOMPARE(r.events.rows.at(0).FilenameDB, first.FilenameDB);
        // Duration is in whole seconds, rounded: after the 20 s run this is 20.
        QCOMPARE(qint64(r.events.rows.at(0).Duration), qRound64(first.Start_At.msecsTo(r.clock.now()) / 1000.0));
        QCOMPARE(r.events.rows.at(1).Start_At, r.clock.now());
        QVERIFY(r.events.rows.at(1).FilenameDB != first.FilenameDB);
        // Logger 2 was never asked to record and is left alone.
        QCOMPARE(r.engine.logger(2).state(), LoggerState::Idle);
    }

    // What the station's monitoring counts: seconds recorded across files,
    // frames lost across encoders, encoders started again, the last close.
    void countersGoOnAcrossFiles()
    {
        Recording r;
        const Logger &logger = r.engine.logger(1);
        QCOMPARE(logger.recordedSecondsTotal(), 0u);
        QCOMPARE(logger.lastFileClosedMs(), std::nullopt);
        r.runSeconds(20);
        QCOMPARE(logger.recordedSecondsTotal(), 20u);
        // The lost frames are added on the backend's encoder record; the logger's total shows them
        // only after the next second of clock.
        r.backend.encoders[r.encoder()].lostFrames += 4800;
        r.runSeconds(1);
        QCOMPARE(logger.lostFramesTotal(), 4800u);

        r.backend.killEncoder(r.encoder());
        r.deliverReports();
        QCOMPARE(logger.encoderRestarts(), 1u);
        // Killing the encoder closes its file at this moment, even though a new encoder takes over
        // at once.
        QCOMPARE(logger.lastFileClosedMs(), r.clock.now().toMSecsSinceEpoch());
        QCOMPARE(logger.state(), LoggerState::Encoding);
        r.backend.encoders[r.encoder()].lostFrames += 2400;
        r.runSeconds(10);
        // 4800 + 2400 = 7200: the total adds the new encoder's losses to the dead one's instead of
        // starting again from zero.
        QCOMPARE(logger.lostFramesTotal(), 7200u);
        // 20 + 1 + 10 s of clock give 31. The check also allows 30, a second's leeway across the
        // change of file.
        QVERIFY2(logger.recordedSecondsTotal() >= 30 && logger.recordedSecondsTotal() <= 31,
                 qPrintable(QString::number(logger.recordedSecondsTotal())));

        // STOP closes the file: the total stays, counting nothing more.
        r.engine.StartStopButton(1);
        const std::uint64_t total = logger.recordedSecondsTotal();
        QCOMPARE(logger.lastFileClosedMs(), r.clock.now().toMSecsSinceEpoch());
        r.runSeconds(10);
        QCOMPARE(logger.recordedSecondsTotal(), total);
        QCOMPARE(logger.encoderRestarts(), 1u);
    }

    void encoderThatDiesAtOnceIsRetriedWithAGrowingPause()
    {
        Recording r;
        r.runSeconds(20);
        // With encodersDieAtOnce set, each new encoder dies as soon as it starts, so every retry
        // fails and the pause keeps growing.
        r.backend.encodersDieAtOnce = true;
        r.backend.killEncoder(r.encoder());
        r.deliverReports();
        const qsizetype linesBefore = r.events.logLines.size();
        for (int second = 0; second < 300; ++second) {
            r.runSeconds(1);
            r.deliverReports();
            QVERIFY(r.engine.logger(1).state() != LoggerState::Encoding);
            QVERIFY(r.engine.logger(1).isRecordingWanted());
        }
        // The pauses double from 2 s and are held at 60 s: 2, 4, 8, 16, 32, then 60 each time.
        QCOMPARE(r.events.logLines.filter("dicoba lagi").mid(0, 7),
                 QStringList({"Encoder [1] dicoba lagi dalam 2 detik.", "Encoder [1] dicoba lagi dalam 4 detik.",
                              "Encoder [1] dicoba lagi dalam 8 detik.", "Encoder [1] dicoba lagi dalam 16 detik.",
                              "Encoder [1] dicoba lagi dalam 32 detik.", "Encoder [1] dicoba lagi dalam 60 detik.",
                              "Encoder [1] dicoba lagi dalam 60 detik."}));
        // The starts follow the announced pauses (to the second the clock checks at).
        const QList<qint64> pauses = pausesBetween(r.events, "started.");
        // The seven pauses add up to 182 s, which fits inside the 300 s run, so at least seven
        // gaps between starts must exist.
        QVERIFY2(pauses.size() >= 7, qPrintable(QString::number(pauses.size())));
        const QList<qint64> expected{2, 4, 8, 16, 32, 60, 60};
        // Each pause may end up to one second late, because the clock looks only at whole seconds.
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(pauses[i] >= expected[i] && pauses[i] <= expected[i] + 1,
                     qPrintable(QStringLiteral("pause %1 was %2 s").arg(i).arg(pauses[i])));
        // Fewer than 60 new lines over 300 s shows the logger does not retry, or log, every
        // second.
        QVERIFY(r.events.logLines.size() - linesBefore < 60);

        // STOP ends the retrying: nothing starts any more.
        r.engine.StartStopButton(1);
        // STOP goes back to Capturing rather than Idle: the capture stays open, only the recording
        // ends.
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Capturing);
        const qsizetype starts = r.events.logLines.filter("started.").size();
        r.runSeconds(120);
        r.deliverReports();
        QCOMPARE(r.events.logLines.filter("started.").size(), starts);
    }

    void failingStartsAreRetriedUntilTheyWork()
    {
        Recording r;
        r.runSeconds(20);
        // With a fail code, the start call itself fails and logs the code, instead of an encoder
        // starting and then dying.
        r.backend.encodeFailCode = AudioErrorFileOpen; // the encoder program went missing
        r.backend.killEncoder(r.encoder());
        r.deliverReports();
        QCOMPARE(r.engine.logger(1).state(), LoggerState::EncoderFailed);
        r.runSeconds(18);
        // At once, then after pauses of 2, 4 and 8 s, each seen at the next change of second.
        QCOMPARE(r.events.logLines.filter("FAILED! kode : 2").size(), 4);
        // A start that fails writes no database row.
        QCOMPARE(r.events.eventsMatching("db start"), QStringList());

        r.backend.encodeFailCode = 0;
        // With the fail code cleared, the next scheduled retry succeeds; 20 s covers the next 16 s
        // pause.
        QVERIFY(waitForState(r, LoggerState::Encoding, 20));
        QCOMPARE(r.events.eventsMatching("db start"), QStringList{"db start 1"});
        QCOMPARE(r.events.rows.last().Start_At, r.engine.logger(1).session().Start_At);
        // A file that then runs well is carried on at once when its encoder dies.
        r.runSeconds(RetryBackoff::StableAfter.count() / 1000 + 1);
        r.backend.killEncoder(r.encoder());
        r.deliverReports();
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Encoding);
    }

    void lostCaptureEndsTheFileAndItsReturnStartsANewOne_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("lossLine");
        // `how` is kept as an int in the test data and cast back to ChannelHealth when used.
        QTest::newRow("source") << int(ChannelHealth::SourceLost) << "Audio Recording [1] sumber audio hilang.";
        QTest::newRow("server") << int(ChannelHealth::ServerLost) << "Audio Recording [1] server audio terputus.";
    }

    void lostCaptureEndsTheFileAndItsReturnStartsANewOne()
    {
        QFETCH(int, how);
        QFETCH(QString, lossLine);
        Recording r;
        const TAudioRecordSession first = r.engine.logger(1).session();
        r.runSeconds(30);
        r.events.clear();
        r.backend.loseChannel(r.channel(), ChannelHealth(how));
        QCOMPARE(r.engine.logger(1).state(), LoggerState::SourceLost); // shown before the engine's next look
        // 1.1 s makes sure at least one whole-second look falls inside the run.
        r.runSeconds(1.1);
        QCOMPARE(r.events.eventsMatching("log"), QStringList{"log " + lossLine});
        // Only the duration row: the file is closed and no new file is begun while the source is
        // away.
        QCOMPARE(r.events.eventsMatching("db"), QStringList{"db duration 1"});
        QCOMPARE(r.events.rows.at(0).FilenameDB, first.FilenameDB);
        // Up to when the loss was seen, in the second before now.
        QVERIFY(first.Start_At.secsTo(r.clock.now()) - qint64(r.events.rows.at(0).Duration) <= 1);
        // Handle 0 means no encoder while the source is lost. The clock keeps running, which the
        // check that follows relies on so the return can be noticed.
        QCOMPARE(r.engine.logger(1).session().EncodeHandle, 0u);
        QVERIFY(r.engine.logger(1).isRecordingWanted());
        QVERIFY(r.engine.clock().isRunning());

        r.runSeconds(10);
        QCOMPARE(r.engine.logger(1).state(), LoggerState::SourceLost);
        // A 10400 ms absence is what the return line reports as 10.4 seconds.
        r.backend.restoreChannel(r.channel(), 10400);
        r.runSeconds(1.1);
        // mid(1) skips the loss line, which is still in the events because they were not cleared.
        QCOMPARE(r.events.eventsMatching("log").mid(1),
                 QStringList({"log Audio Recording [1] sumber audio kembali setelah 10.4 detik.", "log Encoder [1] started."}));
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Encoding);
        // The gap is not in the ring: the new file starts with the audio that follows it.
        QVERIFY(!(r.backend.encoders.value(r.encoder()).flags & EncodeContinue));
        QCOMPARE(r.events.rows.last().Start_At, r.engine.logger(1).session().Start_At);
        // The new file starts within the 1.1 s run, not at the start of the old file.
        QVERIFY(r.engine.logger(1).session().Start_At.msecsTo(r.clock.now()) <= 1100); // named for its own start
    }

    void lossAndReturnBetweenTwoLooksStillMakeANewFile()
    {
        Recording r;
        r.runSeconds(5);
        const AudioBackend::Handle before = r.encoder();
        // The loss and the return both happen before any look by the engine; a new encoder must
        // still be started.
        r.backend.loseChannel(r.channel());
        r.backend.restoreChannel(r.channel(), 300);
        r.runSeconds(1.1);
        QCOMPARE(r.events.eventsMatching("log"),
                 QStringList({"log Audio Recording [1] sumber audio hilang.",
                              "log Audio Recording [1] sumber audio kembali setelah 0.3 detik.", "log Encoder [1] started."}));
        QVERIFY(r.encoder() != before);
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Encoding);
    }

    void sourceThatCameAndWentMeanwhileCountsTheWholeAbsence()
    {
        Recording r;
        // The absence is counted from this first loss. The short return and the second loss later
        // do not restart it.
        r.backend.loseChannel(r.channel());
        r.runSeconds(1.1);
        // Back for a moment and gone again between two looks, then back for good.
        r.runSeconds(20);
        r.backend.restoreChannel(r.channel(), 100);
        r.backend.loseChannel(r.channel());
        r.backend.restoreChannel(r.channel(), 4000);
        r.runSeconds(1.1);
        const QStringList back = r.events.logLines.filter("kembali");
        QCOMPARE(back.size(), 1);
        // 1.1 s + 20 s after the first loss gives about 21.1 s; the pattern accepts 20.x or 21.x,
        // and only one return line may appear.
        QVERIFY2(back.first().contains(QRegularExpression(R"(setelah 2[01]\.\d detik)")), qPrintable(back.first()));
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Encoding);
    }

    void serverLostWhileTheSourceIsAwayIsSaidOnce()
    {
        Recording r;
        r.backend.loseChannel(r.channel());
        r.runSeconds(1.1);
        // The health is changed directly while the source is already lost. Over the next 5 s each
        // condition must be logged only once.
        r.backend.channelStates[r.channel()].health = ChannelHealth::ServerLost;
        r.runSeconds(5);
        QCOMPARE(r.events.logLines,
                 QStringList({"Audio Recording [1] sumber audio hilang.", "Audio Recording [1] server audio terputus."}));
    }

    void lossWithoutARecordingStartsNoneOnReturn()
    {
        // A plain EngineRig without a START/STOP press: capture runs, but nothing records.
        EngineRig r(Start);
        r.engine.StartCapture(1);
        r.warmUp();
        r.backend.loseChannel(r.engine.logger(1).session().RecordHandle);
        r.runSeconds(2);
        QCOMPARE(r.engine.logger(1).state(), LoggerState::SourceLost);
        r.backend.restoreChannel(r.engine.logger(1).session().RecordHandle, 2000);
        r.runSeconds(1.1);
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Capturing);
        QVERIFY(r.events.eventsMatching("log Encoder").isEmpty());
    }

    void stopWhileLostMeansNoNewFileOnReturn()
    {
        Recording r;
        r.backend.loseChannel(r.channel());
        r.runSeconds(1.1);
        // STOP while the source is lost clears the wish to record, so the return must not start an
        // encoder.
        r.engine.StartStopButton(1);
        QVERIFY(!r.engine.logger(1).isRecordingWanted());
        r.backend.restoreChannel(r.channel(), 1500);
        r.runSeconds(1.1);
        QCOMPARE(r.engine.logger(1).state(), LoggerState::Capturing);
        QVERIFY(r.events.eventsMatching("log Encoder").isEmpty());
    }

    void hourWhileFailingCutsNothingAndTheRetryIsNamedForItsTime()
    {
        // Starting 10 s before the hour lets the 10 s run cross the hour while the encoder is
        // failing.
        EngineRig r(QDateTime(QDate(2026, 12, 13), QTime(9, 59, 50)));
        r.engine.StartCapture(1);
        r.warmUp();
        // An encoder that dies at once puts the logger into EncoderFailed right at START. The fail
        // code then keeps every retry failing across the hour.
        r.backend.encodersDieAtOnce = true;
        r.engine.StartStopButton(1);
        r.deliverReports();
        QCOMPARE(r.engine.logger(1).state(), LoggerState::EncoderFailed);
        r.backend.encodersDieAtOnce = false;
        r.backend.encodeFailCode = AudioErrorFileOpen;
        r.events.clear();
        r.runSeconds(10);
        QCOMPARE(r.clock.now().time().hour(), 10);
        QCOMPARE(r.engine.logger(1).state(), LoggerState::EncoderFailed);
        QVERIFY(r.events.eventsMatching("log Encoder [1] stopped.").isEmpty()); // no rotation of a file that is not there
        r.backend.encodeFailCode = 0;
        QVERIFY(waitForState(r, LoggerState::Encoding, 20));
        const TAudioRecordSession &s = r.engine.logger(1).session();
        // The name is built from the successful retry's own start time, prefixed with the logger
        // number.
        QCOMPARE(s.FilenameDB, s.Start_At.toString(QStringLiteral("yyyy-MM-dd/1_HH-mm-ss")) + ".mp3");
        // A start after 10:00:01 shows the name comes from the retry's time, not from the hour or
        // from the START press.
        QVERIFY(s.Start_At.time() > QTime(10, 0, 1));
    }
};

QTEST_GUILESS_MAIN(TestLoggerRecovery)
#include "tst_loggerrecovery.moc"
