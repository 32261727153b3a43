/*
 * Tests ElidedLabel's cutting of text to a width. The static elideToLines wraps at spaces into at
 * most a given number of lines and ends with an ellipsis where text was dropped. A live label
 * shortens its text to the part of it that lies inside its parent.
 */
#include "ui/ElidedLabel.h"

#include <QApplication>
#include <QtTest>

class TestElidedLabel : public QObject
{
    Q_OBJECT

private slots:
    void wrapsAtWordsAndMarksTheCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("expectedLines");
        QTest::addColumn<bool>("cut");

        // Needs more than two lines at the test width, so it is always cut.
        const QString longName = QStringLiteral("Kabupaten Kepulauan Seribu Utara Pro 2 Siaran Berita dan Musik Daerah "
                                                "Jakarta Raya Selatan Barat");
        QTest::newRow("short stays whole") << QStringLiteral("Bandung Pro 2") << 2 << 1 << false;
        QTest::newRow("long, two lines") << longName << 2 << 2 << true;
        QTest::newRow("long, one line") << longName << 1 << 1 << true;
        // Fills exactly two lines at the test width, with nothing cut.
        QTest::newRow("two lines exactly") << QStringLiteral("Kabupaten Kepulauan Seribu Utara Pro 2") << 2 << 2 << false;
        // Has no space to wrap at, so the single line is cut inside the word.
        QTest::newRow("one unbroken word") << QString(60, QLatin1Char('W')) << 2 << 1 << true;
    }

    void wrapsAtWordsAndMarksTheCut()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, expectedLines);
        QFETCH(bool, cut);
        QFont font;
        // A fixed pixel size keeps the width and the wrapping independent of the platform's
        // default font.
        font.setPixelSize(15);
        const QFontMetrics metrics(font);
        // Wide enough for about twenty characters.
        const int width = metrics.horizontalAdvance(QStringLiteral("Kabupaten Kepulauan "));

        const QStringList shown = ElidedLabel::elideToLines(text, metrics, width, lines).split(QLatin1Char('\n'));
        QCOMPARE(shown.size(), expectedLines);
        // No line may be wider than the given width, the ellipsis included.
        for (const QString &line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
        // U+2026 is the single-character ellipsis that marks a cut.
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
        // Uncut text joined again with spaces must give back the whole text, so wrapping only
        // replaced spaces with line breaks. When the text is cut, the shown text without its
        // ellipsis must be a prefix of the text. That check is skipped for one line without a
        // space, where the cut falls inside a word.
        if (!cut)
            QCOMPARE(shown.join(QLatin1Char(' ')), text);
        else if (expectedLines > 1 || shown.first().contains(QLatin1Char(' ')))
            QVERIFY(text.startsWith(shown.join(QLatin1Char(' ')).chopped(1)));
    }

    // A label placed wider than its parent cuts its text where the parent's
    // edge would, and marks the cut.
    void cutsAtItsParentsEdge()
    {
        QWidget parent;
        parent.resize(300, 40);
        ElidedLabel label(&parent);
        // The parent is 300 wide, so only 200 of the label's 400 pixels, from x = 100 to 300, are
        // visible, hence the bound of 200 below.
        label.setGeometry(100, 10, 400, 20);
        parent.show();
        const QString text = QStringLiteral("DISK SISA 5 JAM  |  3 : Line In 4/ : 48000Hz >> MP3 Lame : 128 Kbps");
        label.setFullText(text);
        QCOMPARE(label.fullText(), text);
        QVERIFY2(label.fontMetrics().horizontalAdvance(label.text()) <= 200, qPrintable(label.text()));
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        QVERIFY(text.startsWith(label.text().chopped(1)));

        // Wholly inside, the label's own width counts.
        label.setGeometry(0, 10, 300, 20);
        // A label wholly inside its parent cuts to one line at its own contents width, as
        // elideAtWord does.
        QCOMPARE(label.text(), ElidedLabel::elideAtWord(text, label.fontMetrics(), label.contentsRect().width()));
    }
};

QTEST_MAIN(TestElidedLabel)
#include "tst_elidedlabel.moc"
