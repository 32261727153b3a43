// The clip tool's site file: the loggers the alias file publishes, read back
// as the tool reads it, and whatever is not a site file refused as such.
#include "web/SiteFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test cases for SiteFile: what Contents writes for each set of record folders, how
// RecordFolder reads it back, how Write replaces a file, and which inputs count as malformed.
class tst_SiteFile : public QObject
{
    Q_OBJECT

private slots:
    void listsThePublishedLoggers_data();
    void listsThePublishedLoggers();
    void writeReplacesTheFile();
    void malformedIsNoSiteFile_data();
    void malformedIsNoSiteFile();
};

void tst_SiteFile::listsThePublishedLoggers_data()
{
    // Each row must give exactly four folders, because the test reads them with at(), which needs
    // an index in range.
    QTest::addColumn<QStringList>("folders"); // loggers 1 to 4
    // Folder mode 0 is expected to give "day" and 1 to give "month" in the JSON's "folders" value.
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("mode");
    // "N FOLDER EXTENSION" for each logger listed, in order.
    QTest::addColumn<QStringList>("listed");

    // Published folders come back with one trailing slash. Only logger 2 has Encoder 1, which
    // gives m4a; every other logger gives mp3.
    QTest::newRow("all four, day folders") << QStringList{"/srv/rec1", "/srv/rec2/", "/srv/Radio Satu", "/srv/rec4"} << 0 << "day"
                                           << QStringList{"1 /srv/rec1/ mp3", "2 /srv/rec2/ m4a", "3 /srv/Radio Satu/ mp3",
                                                          "4 /srv/rec4/ mp3"};
    QTest::newRow("unpublished left out, month folders")
        << QStringList{"", "/", "relative/rec", "/srv/rec4"} << 1 << "month" << QStringList{"4 /srv/rec4/ mp3"};
    // These folders are dropped just as the alias file drops them. "/srv/.." resolves to the root,
    // so only logger 4 is listed.
    QTest::newRow("what the server could not be given")
        << QStringList{"/srv/a\nb", "/srv/${HOME}", "/srv/..", "/srv/ok"} << 0 << "day" << QStringList{"4 /srv/ok/ mp3"};
    // With no logger listed, the object still holds "folders" and an empty "loggers" list, so the
    // key check below holds here too.
    QTest::newRow("none") << QStringList{"", "", "", ""} << 0 << "day" << QStringList{};
}

void tst_SiteFile::listsThePublishedLoggers()
{
    QFETCH(QStringList, folders);
    QFETCH(int, folderMode);
    QFETCH(QString, mode);
    QFETCH(QStringList, listed);
    TAppSettings settings;
    settings.FolderMode = std::int16_t(folderMode);
    for (int logger = 1; logger <= LoggerCount; ++logger) {
        settings.station(logger).RecordFolder = folders.at(logger - 1);
        // Only logger 2 gets the encoder value that the data rows expect to show as m4a.
        settings.station(logger).Encoder = logger == 2 ? 1 : 0;
    }
    const QByteArray contents = SiteFile::Contents(settings);

    const QJsonObject root = QJsonDocument::fromJson(contents).object();
    // QJsonObject::keys() is sorted, so this requires exactly these two keys, with nothing extra.
    QCOMPARE(root.keys(), (QStringList{"folders", "loggers"}));
    QCOMPARE(root.value(QStringLiteral("folders")).toString(), mode);
    QStringList found;
    for (const QJsonValue &entry : root.value(QStringLiteral("loggers")).toArray()) {
        const QJsonObject logger = entry.toObject();
        QCOMPARE(logger.keys(), (QStringList{"extension", "logger", "record_folder"}));
        // The two-string arg() fills %2 and %3 in a single pass, so a folder that contains "%"
        // text is not substituted a second time.
        found << QStringLiteral("%1 %2 %3")
                     .arg(logger.value(QStringLiteral("logger")).toInt())
                     .arg(logger.value(QStringLiteral("record_folder")).toString(), logger.value(QStringLiteral("extension")).toString());
    }
    QCOMPARE(found, listed);

    // Read back as the clip tool reads it: a listed logger's folder, and no other.
    for (int logger = 1; logger <= LoggerCount; ++logger) {
        // The "^N " prefix picks the row for logger N. value(0) yields an empty entry when the
        // logger is not listed.
        const QString entry = listed.filter(QRegularExpression(QStringLiteral("^%1 ").arg(logger))).value(0);
        QString folder;
        QCOMPARE(SiteFile::RecordFolder(contents, logger, &folder),
                 entry.isEmpty() ? SiteFile::Lookup::NotListed : SiteFile::Lookup::Listed);
        // section(' ', 1, -2) keeps every field between the number and the extension, so "3
        // /srv/Radio Satu/ mp3" gives "/srv/Radio Satu/". An unlisted logger must leave the folder
        // empty.
        QCOMPARE(folder, entry.section(u' ', 1, -2));
    }
}

void tst_SiteFile::writeReplacesTheFile()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("airvault-site.json"));
    QFile old(name);
    // The old file is far larger than the new contents, so the byte-for-byte comparison below also
    // shows the file was truncated.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(QByteArray(10000, 'x')) == 10000);
    old.close();
    TAppSettings settings;
    settings.station(3).RecordFolder = QStringLiteral("/srv/rec3");
    QVERIFY(SiteFile::Write(name, settings));
    QFile written(name);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), SiteFile::Contents(settings));
    QVERIFY(!SiteFile::Write(dir.filePath(QStringLiteral("no/such/folder/airvault-site.json")), settings));
}

void tst_SiteFile::malformedIsNoSiteFile_data()
{
    QTest::addColumn<QByteArray>("contents");

    const QByteArray loggers = R"("loggers":[{"logger":1,"record_folder":"/srv/rec1/","extension":"mp3"}])";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("[Station 1 Settings]\nRecordFolder=/srv/rec1\n");
    // left(40) ends inside the logger object, so the JSON is never closed.
    QTest::newRow("cut short") << R"({"folders":"day",)" + loggers.left(40);
    QTest::newRow("a list") << "[{" + loggers + "}]";
    QTest::newRow("no folder mode") << "{" + loggers + "}";
    QTest::newRow("unknown folder mode") << R"({"folders":"week",)" + loggers + "}";
    QTest::newRow("loggers not a list") << QByteArray(R"({"folders":"day","loggers":{"logger":1}})");
    QTest::newRow("relative record folder")
        << QByteArray(R"({"folders":"day","loggers":[{"logger":1,"record_folder":"srv/rec1/","extension":"mp3"}]})");
    QTest::newRow("the root") << QByteArray(R"({"folders":"day","loggers":[{"logger":1,"record_folder":"/","extension":"mp3"}]})");
    QTest::newRow("no record folder") << QByteArray(R"({"folders":"day","loggers":[{"logger":1,"extension":"mp3"}]})");
    // Inside the raw string, \n is a JSON escape. The check therefore applies to the decoded
    // folder, which holds a real line break.
    QTest::newRow("line break in the folder")
        << QByteArray(R"({"folders":"day","loggers":[{"logger":1,"record_folder":"/srv/a\nb/","extension":"mp3"}]})");
}

void tst_SiteFile::malformedIsNoSiteFile()
{
    QFETCH(QByteArray, contents);
    // This sentinel shows that a Malformed result leaves the out-parameter untouched.
    QString folder = QStringLiteral("unchanged");
    QCOMPARE(SiteFile::RecordFolder(contents, 1, &folder), SiteFile::Lookup::Malformed);
    QCOMPARE(folder, QStringLiteral("unchanged"));
}

QTEST_GUILESS_MAIN(tst_SiteFile)
#include "tst_sitefile.moc"
