/*
 * Checks ParagraphFlow::flow on hard-wrapped text. Lines of one paragraph join with single spaces,
 * while structure stays on its own lines: blank lines, heading underlines, list items, table rows
 * and indented examples. Each row pairs an input with its exact expected output.
 */
#include "ui/ParagraphFlow.h"

#include <QtTest>

// Hard-wrapped text made ready for a box that wraps: what joins and what stays.
class TestParagraphFlow : public QObject
{
    Q_OBJECT

private slots:
    void flow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("flowed");
        // Joined with single spaces; the final line break is kept.
        QTest::newRow("a paragraph's lines join") << "Satu dua\ntiga empat\nlima.\n" << "Satu dua tiga empat lima.\n";
        QTest::newRow("blank lines stay, however many") << "a\nb\n\nc\n\n\nd" << "a b\n\nc\n\n\nd";
        // Trailing blanks are dropped before the join, so only one space separates the words.
        QTest::newRow("blanks at a line's end go") << "a  \nb" << "a b";
        // An underline of = or - stays on its own line, and its heading is not joined to the text.
        QTest::newRow("heading and its underline") << "Judul\n=====\nteks satu\nteks dua\n\n1. Bagian\n---------\nisi"
                                                   << "Judul\n=====\nteks satu teks dua\n\n1. Bagian\n---------\nisi";
        // Each "-", "*" or number marker starts a line; an indented continuation joins its item.
        QTest::newRow("each item on its own line") << "Daftar:\n- satu\n  lanjut\n- dua\n* tiga\n12. empat\n    lanjut"
                                                   << "Daftar:\n- satu lanjut\n- dua\n* tiga\n12. empat lanjut";
        QTest::newRow("a nested list, then the outer item goes on")
            << "- luar:\n    * dalam     : nilai\n                  lanjutan\n    * kedua\n"
               "  luar lagi\n  dan lagi\nbaru"
            << "- luar:\n    * dalam     : nilai lanjutan\n    * kedua\n  luar lagi dan lagi\nbaru";
        // Runs of spaces inside the rows mark the table, and it is returned unchanged.
        const QString table = "Folder:\n    airvault        program\n    Readme.txt      file ini\nSesudah";
        QTest::newRow("a table's rows stay") << table << table;
        QTest::newRow("an indented example stays") << "di alamat\n\n    http://a/x/  sampai  http://a/y/\n\nlalu"
                                                   << "di alamat\n\n    http://a/x/  sampai  http://a/y/\n\nlalu";
        // Indented lines join each other, keep their indent, and are not joined to the unindented
        // line above.
        QTest::newRow("an indented paragraph joins at its own indent")
            << "teks\n    kode satu\n    kode dua" << "teks\n    kode satu kode dua";
    }

    void flow()
    {
        QFETCH(QString, text);
        QFETCH(QString, flowed);
        QCOMPARE(ParagraphFlow::flow(text), flowed);
    }
};

QTEST_GUILESS_MAIN(TestParagraphFlow)
#include "tst_paragraphflow.moc"
