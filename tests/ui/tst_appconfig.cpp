/*
 * Tests TAppConfig: folders derived from the executable's path, the config and user folder paths
 * and when the user folder is made, the busy window's calls through a recording fake, exceptions
 * escaping an event handler, and the results and default button of Confirm. Message boxes are
 * answered from a zero-delay timer that fires once the box's own event loop runs. main uses the
 * program's own Application instead of QTEST_MAIN, so events are delivered through it as in the
 * program.
 */
#include "support/TempProgramFolder.h"
#include "ui/Application.h"
#include "ui/TAppConfig.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Records what the services ask of the progress window.
class FakeProgress : public ProgressWindow
{
public:
    // Each override appends one string to the shared list, so the list shows the exact order of
    // calls.
    explicit FakeProgress(QStringList *calls) : m_calls(calls) {}
    void setOwnerForm(QWidget *) override { m_calls->append(QStringLiteral("owner")); }
    void setMsg(const QString &msg) override { m_calls->append(QStringLiteral("msg ") + msg); }
    void setPosition(int p) override { m_calls->append(QStringLiteral("position %1").arg(p)); }
    void setOnCancel(CancelHandler) override { m_calls->append(QStringLiteral("cancel handler")); }
    void execute(int max, const QString &msg, bool canceled, bool cancelAsk, bool progress) override
    {
        // The bools come out as 0 or 1, as in the expected lists.
        m_calls->append(QStringLiteral("execute %1 %2 %3 %4 %5").arg(max).arg(msg).arg(canceled).arg(cancelAsk).arg(progress));
    }
    void closeWindow() override { m_calls->append(QStringLiteral("close")); }

private:
    // Not owned: the list must outlive the fake.
    QStringList *m_calls;
};

// Presses a button of the next message box once it is up.
void answerNextBox(QMessageBox::StandardButton button)
{
    // Confirm blocks inside the box's exec, so the answer has to be queued beforehand; a
    // zero-delay timer fires once that event loop runs.
    QTimer::singleShot(0, [button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        // NoButton stands for dismissing without any button, which reject gives like Escape would.
        if (button == QMessageBox::NoButton)
            box->reject(); // Escape or the window's close button
        else
            box->button(button)->click();
    });
}

// Throws out of event delivery for QEvent::User, so a test can make an exception escape sendEvent.
class Thrower : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("escaped");
        return QObject::event(e);
    }
};

} // namespace

class TestAppConfig : public QObject
{
    Q_OBJECT

private slots:
    void folders_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("bin");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("assets");
        QTest::newRow("installed") << "/opt/airvault/bin/airvault" << "/opt/airvault/bin/" << "/opt/airvault/" << "/opt/airvault/Assets/";
        QTest::newRow("build tree") << "/home/op/src/build/bin/airvault" << "/home/op/src/build/bin/" << "/home/op/src/build/" << "/home/op/src/build/Assets/";
        // When bin is right under the root, the base folder is "/" itself, and the next row shows
        // that an executable at the root gets "/" as its bin folder too.
        QTest::newRow("one level") << "/bin/airvault" << "/bin/" << "/" << "/Assets/";
        QTest::newRow("at the root") << "/airvault" << "/" << "/" << "/Assets/";
    }

    void folders()
    {
        QFETCH(QString, executable);
        QFETCH(QString, bin);
        QFETCH(QString, base);
        QFETCH(QString, assets);
        // None of these paths need exist.
        const auto f = TAppConfig::deriveFolders(executable);
        QCOMPARE(f.BinDir, bin);
        QCOMPARE(f.BaseDir, base);
        QCOMPARE(f.AssetsDir, assets);
        QCOMPARE(f.ReportsDir, base + "Reports/");
        QCOMPARE(f.PluginsDir, base + "Plugins/");
        QCOMPARE(f.LogsDir, base + "Logs/");
    }

    void filesAndUserFolder()
    {
        TempProgramFolder folder;
        TAppConfig config(folder.executable());
        // The user folder sits under the XDG_CONFIG_HOME set by TempProgramFolder.
        QCOMPARE(config.ConfigFile(), folder.configFile());
        QCOMPARE(config.UserDir(), folder.root() + "config/airvault/");
        QCOMPARE(config.UserConfigFile(), config.UserDir() + "user.ini");
        QVERIFY(!QFileInfo::exists(config.UserDir())); // creation waits for Start
        // Start returns false when the user folder is there or has been made, and true on failure,
        // as the orphan below shows; a second call with the folder present is again false.
        QCOMPARE(config.Start(), false);
        QVERIFY(QFileInfo(config.UserDir()).isDir());
        QCOMPARE(config.Start(), false);

        // Only the last level is created; a missing parent is the one failure reported.
        qputenv("XDG_CONFIG_HOME", (folder.root() + "missing/deeper").toUtf8());
        // XDG_CONFIG_HOME stays set for the whole process; each later test sets it again through
        // its own TempProgramFolder.
        TAppConfig orphan(folder.executable());
        QCOMPARE(orphan.Start(), true);
    }

    void busyWindow()
    {
        TempProgramFolder folder;
        TAppConfig config(folder.executable());
        QStringList calls;
        config.EndBusy(); // nothing shown: nothing happens
        // From here on each window the services make is a recording fake.
        config.setProgressFactory([&calls] { return std::make_unique<FakeProgress>(&calls); });

        // First call on no window: owner, position 10, then execute with 100 and the message, not
        // canceled, asking on cancel, and no progress bar. A second call while shown only updates
        // message and position; the third, with its callback, passes only its message on.
        config.BeginBusy(nullptr, QStringLiteral("Mencari"), 10);
        config.BeginBusy(nullptr, QStringLiteral("Lagi"), 20);
        config.BeginBusy(nullptr, QStringLiteral("Kedua"), 500, [](bool *) {});
        QVERIFY(config.isProgressShown());
        // Three BeginBusy calls and two EndBusy calls leave the window closed, with a single close
        // recorded.
        config.EndBusy();
        config.EndBusy();
        QVERIFY(!config.isProgressShown());
        QCOMPARE(calls, QStringList({"owner", "position 10", "execute 100 Mencari 0 1 0", "msg Lagi", "position 20",
                                     "msg Kedua", "close"}));

        calls.clear();
        // With a cancel callback on a fresh window the handler is set before execute, which gets
        // 50 with all three flags on and no position call.
        config.BeginBusy(nullptr, QStringLiteral("Batal?"), 50, [](bool *) {});
        config.EndBusy();
        QCOMPARE(calls, QStringList({"owner", "cancel handler", "execute 50 Batal? 1 1 1", "close"}));
    }

    void escapedExceptionEndsBusyAndIsDropped()
    {
        TempProgramFolder folder;
        QStringList calls;
        {
            TAppConfig config(folder.executable());
            config.setProgressFactory([&calls] { return std::make_unique<FakeProgress>(&calls); });
            config.BeginBusy(nullptr, QStringLiteral("Kerja"), 0);
            Thrower thrower;
            QEvent e(QEvent::User);
            // The exception does not reach the caller: sendEvent returns false, and the busy
            // window is closed as well.
            QCOMPARE(QCoreApplication::sendEvent(&thrower, &e), false);
            QVERIFY(!config.isProgressShown());
            QCOMPARE(calls.last(), QStringLiteral("close"));
        }
        // After the services are gone a late exception is still caught, and touches nothing freed.
        Thrower thrower;
        QEvent e(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&thrower, &e), false);
    }

    void confirmResults_data()
    {
        QTest::addColumn<bool>("useCancel");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << false << int(QMessageBox::Yes) << int(TAppConfig::mrYes);
        QTest::newRow("no") << false << int(QMessageBox::No) << int(TAppConfig::mrNo);
        // Dismissing the box counts as No when there is no Cancel, and as Cancel when there is
        // one.
        QTest::newRow("escape is no") << false << int(QMessageBox::NoButton) << int(TAppConfig::mrNo);
        QTest::newRow("ok") << true << int(QMessageBox::Ok) << int(TAppConfig::mrOk);
        QTest::newRow("escape is cancel") << true << int(QMessageBox::NoButton) << int(TAppConfig::mrCancel);
    }

    void confirmResults()
    {
        QFETCH(bool, useCancel);
        QFETCH(int, button);
        QFETCH(int, result);
        TempProgramFolder folder;
        TAppConfig config(folder.executable());
        // Queued before Confirm, which does not return until the box closes.
        answerNextBox(QMessageBox::StandardButton(button));
        QCOMPARE(config.Confirm(QStringLiteral("Yakin?"), useCancel), result);
    }

    void confirmDefaultsToTheSafeButton()
    {
        TempProgramFolder folder;
        TAppConfig config(folder.executable());
        QTimer::singleShot(0, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            // No is the default button, so pressing Enter never confirms.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            box->defaultButton()->click();
        });
        QCOMPARE(config.Confirm(QStringLiteral("Hapus?"), false), int(TAppConfig::mrNo));
    }
};

int main(int argc, char **argv)
{
    // The Application must exist before the test makes any widget.
    Application app(argc, argv);
    TestAppConfig test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appconfig.moc"
