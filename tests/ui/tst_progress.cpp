/*
 * Tests TfrmProgress both as TAppConfig shows it and on its own. BeginBusy shows one progress form
 * and disables the owner; later calls reuse that form for new text and position, and EndBusy
 * closes it no sooner than TfrmProgress::WaitTickMs after the start and enables the owner again.
 * Directly, execute() lays out a message-only form or a full one with bar and cancel button.
 * Cancel asks a modal question whose answer, and then an onCancel handler, decide whether the form
 * closes. answerCancelQuestion answers that question from a queued timer.
 */
#include "support/TempProgramFolder.h"
#include "ui/Application.h"
#include "ui/TAppConfig.h"
#include "ui/TfrmProgress.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Returns null when no progress form is visible, which the tests use to see it closed.
TfrmProgress *shownProgress()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<TfrmProgress *>(w); p && p->isVisible())
            return p;
    }
    return nullptr;
}

void answerCancelQuestion(QMessageBox::StandardButton button, bool *asked)
{
    // Queued before the click, because the click blocks inside the modal box; the box's own event
    // loop then runs this timer.
    QTimer::singleShot(0, [button, asked] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *asked = box->text() == QStringLiteral("Cancel current process?")
                && box->defaultButton() == box->button(QMessageBox::No);
            box->button(button)->click();
        }
    });
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void shortBusyPeriodStillShowsForMinimumTimeAndFreesOwner()
    {
        TempProgramFolder folder;
        TAppConfig config(folder.executable());
        // Makes TAppConfig create a real progress form for BeginBusy.
        config.setProgressFactory([] { return std::make_unique<TfrmProgress>(); });
        QWidget owner;
        owner.show();
        QElapsedTimer timer;
        timer.start();
        config.BeginBusy(&owner, QStringLiteral("Searching MySQL servers..."), 0);
        TfrmProgress *p = shownProgress();
        QVERIFY(p);
        // The owner stays disabled for as long as the form is up.
        QVERIFY(!owner.isEnabled());
        config.BeginBusy(&owner, QStringLiteral("Lagi"), 40); // the same window takes the new text
        QCOMPARE(shownProgress(), p);
        QCOMPARE(p->Msg(), QStringLiteral("Lagi"));
        QCOMPARE(p->Position(), 40);
        QTest::qWait(100);
        config.EndBusy();
        // Checked right after EndBusy returns, so EndBusy itself held the form until WaitTickMs
        // had passed since BeginBusy.
        QVERIFY(timer.elapsed() >= TfrmProgress::WaitTickMs);
        QVERIFY(!shownProgress());
        QVERIFY(owner.isEnabled());
    }

    void layoutOfTheTwoForms()
    {
        TfrmProgress messageOnly;
        // Without bar and button, the label sits lower (y 30) than in the full form (y 8).
        messageOnly.execute(100, QStringLiteral("Tunggu"), false, true, false);
        QVERIFY(!messageOnly.findChild<QProgressBar *>("ProgressBar1")->isVisible());
        QVERIFY(!messageOnly.findChild<QPushButton *>("btnCancel")->isVisible());
        QCOMPARE(messageOnly.findChild<QLabel *>("lblMessage")->y(), 30);

        TfrmProgress full;
        full.execute(10, QStringLiteral("Kerja"), true, true, true);
        QVERIFY(full.findChild<QProgressBar *>("ProgressBar1")->isVisible());
        QVERIFY(full.findChild<QPushButton *>("btnCancel")->isVisible());
        QCOMPARE(full.findChild<QLabel *>("lblMessage")->y(), 8);
        full.setPosition(9);
        full.Tick();
        // From 9, the first Tick reaches the maximum of 10 and the second leaves it there.
        full.Tick(); // at the maximum: stays
        QCOMPARE(full.Position(), 10);
    }

    void cancelAsksAndTheHandlerDecides_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("handlerStops");
        QTest::addColumn<bool>("handlerCalled");
        QTest::addColumn<bool>("closes");
        QTest::newRow("no") << int(QMessageBox::No) << true << false << false;
        QTest::newRow("yes, handler stops") << int(QMessageBox::Yes) << true << true << true;
        QTest::newRow("yes, handler goes on") << int(QMessageBox::Yes) << false << true << false;
    }

    void cancelAsksAndTheHandlerDecides()
    {
        QFETCH(int, answer);
        QFETCH(bool, handlerStops);
        QFETCH(bool, handlerCalled);
        QFETCH(bool, closes);
        TfrmProgress p;
        bool called = false;
        // The handler gets a pointer to a stop flag, and its value decides whether the form
        // closes.
        p.setOnCancel([&](bool *stop) {
            called = true;
            *stop = handlerStops;
        });
        p.execute(10, QStringLiteral("Kerja"), true, true, true);
        bool asked = false;
        // Armed before the click, since the click does not return until the question is answered.
        answerCancelQuestion(QMessageBox::StandardButton(answer), &asked);
        p.findChild<QPushButton *>("btnCancel")->click();
        QVERIFY(asked);
        QCOMPARE(called, handlerCalled);
        QCOMPARE(p.Terminated(), closes);
        // The form closes only when the answer is Yes and the handler sets stop.
        QCOMPARE(!p.isVisible(), closes);
    }
};

int main(int argc, char **argv)
{
    // Uses the program's own Application object rather than the one QTEST_MAIN would create.
    Application app(argc, argv);
    TestProgress test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_progress.moc"
