// The loudness alarm through the whole program: a private PulseAudio line
// fed a 1 kHz tone at -23 LUFS, its source's gain raised 9 dB and lowered
// again as a mixer's fader would, logger 1 recording it with
// [Alerts] LoudAbove=-20.
#include "alerts/AlertCoordinator.h"
#include "support/PrivateMariaDb.h"
#include "support/PrivatePulseServer.h"
#include "support/ProgramRig.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cmath>

class tst_LoudAlarmReal : public QObject
{
    Q_OBJECT

private slots:
    void loudArrivesAndEnds()
    {
        // Each run gets its own database and PulseAudio server; a start failure reports that
        // server's error text.
        PrivateMariaDb db;
        QVERIFY2(db.start(), qPrintable(db.errorString()));
        PrivatePulseServer server(1);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        // -23 dB as a linear amplitude: 10^(-23/20) ≈ 0.0708.
        const double amplitude = std::pow(10.0, -23.0 / 20);
        QVERIFY(server.feed(1, "sox", PrivatePulseServer::sineArguments(1000, amplitude, 1000, amplitude)));
        ProgramRig rig(db, 1, QStringLiteral(AIRVAULT_BIN_DIR), QStringLiteral("Monitor of Line_In_%1"));
        AlertSettings settings = rig.program->alerts().settings();
        // Raising the line gain by 9 dB takes the tone from -23 to about -14 LUFS, 6 dB over this
        // threshold, and it must stay there for LoudSeconds before "loud" is sent.
        settings.LoudAbove = -20;
        settings.LoudSeconds = 10;
        rig.program->alerts().setSettings(settings);
        QElapsedTimer clock;
        clock.start();
        QList<QPair<qint64, QString>> events;
        // Records each delivered alert with the milliseconds since clock started, so delays can be
        // measured from the gain changes.
        connect(&rig.program->alerts(), &AlertCoordinator::delivered, this,
                [&](const AlertEvent &e) { events.append({clock.elapsed(), e.name}); });
        QVERIFY(rig.audioFlows(1));
        rig.engine().StartStopButton(1);
        // Short-term loudness settles at -23 LUFS: nothing to say.
        QTest::qWait(6000);
        QVERIFY(events.isEmpty());
        QCOMPARE(rig.status(1), QStringLiteral("AKTIF"));

        QVERIFY(server.setLineGain(1, 9));
        // The first event must be "loud" and must arrive between 9000 and 14000 ms after this
        // step, a range set around the 10 s LoudSeconds.
        const qint64 stepped = clock.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return !events.isEmpty(); }, 30000));
        QCOMPARE(events.first().second, QStringLiteral("loud"));
        const qint64 took = events.first().first - stepped;
        QVERIFY2(took >= 9000 && took <= (10 + 4) * 1000, qPrintable(QStringLiteral("loud after %1 ms").arg(took)));
        QCOMPARE(rig.status(1), QStringLiteral("KERAS"));
        QVERIFY(!rig.lines().filter(QStringLiteral("Logger 1 terlalu keras sejak")).isEmpty());

        // Gain back to 0 dB returns the tone to -23 LUFS; "loud-end" must follow within 8000 ms
        // and the status must read AKTIF again.
        QVERIFY(server.setLineGain(1, 0));
        const qint64 back = clock.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return events.size() > 1; }, 15000));
        QCOMPARE(events.at(1).second, QStringLiteral("loud-end"));
        QVERIFY2(events.at(1).first - back <= 8000, qPrintable(QString::number(events.at(1).first - back)));
        QCOMPARE(rig.status(1), QStringLiteral("AKTIF"));
        // A second press stops the recording started above.
        rig.engine().StartStopButton(1);
    }
};

QTEST_MAIN(tst_LoudAlarmReal)
#include "tst_loudalarmreal.moc"
