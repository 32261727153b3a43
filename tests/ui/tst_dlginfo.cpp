/*
 * Tests the information dialog TdlgInfo and the about dialog it opens. TdlgInfo is built over a
 * bin folder and shows the file named TdlgInfo::ReadmeName from there in a read-only text box.
 * Hard-wrapped paragraphs are rejoined so the box wraps them itself. A read-only field holds one
 * of this machine's non-loopback IPv4 addresses, and a button copies it to the clipboard. The
 * about dialog is inspected and closed by a timer while the info dialog's button waits in its
 * modal loop, and its mail label is checked through hover and click events.
 */
#include "app/ProgramVersion.h"
#include "platform/LocalAddress.h"
#include "support/TempProgramFolder.h"
#include "support/WidgetLookup.h"
#include "ui/ClickableImage.h"
#include "ui/TdlgInfo.h"
#include "ui/TdlgMyAbout.h"

#include <QClipboard>
#include <QFile>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

namespace {

// The addresses under which another machine could reach this one.
QStringList reachableAddresses()
{
    QStringList addresses;
    // Only non-loopback IPv4 addresses count. The address field must hold one of these, and with
    // none the address checks are skipped.
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            addresses << a.toString();
    }
    return addresses;
}

// The text colour of the lbMail label, taken from its palette, which the label changes on hover
// and click.
QColor mailColour(TdlgMyAbout &about)
{
    return child<QLabel>(about, "lbMail")->palette().color(QPalette::WindowText);
}

} // namespace

class TestDlgInfo : public QObject
{
    Q_OBJECT

private slots:
    // A short readme whose paragraphs are single lines is shown unchanged. The 200 extra entries
    // make it longer than the box, so its scroll bar gets a range.
    void showsTheAddressAndTheReadme()
    {
        TempProgramFolder folder;
        // Paragraphs of one line each: shown as they are.
        QByteArray readme = "AIRVAULT - PEREKAM SIARAN\n\nBaris kedua: rekaman per jam.\n";
        // Each pass adds a blank line and a numbered line, 400 lines in all after the heading.
        for (int line = 0; line < 200; ++line)
            readme += "\nBaris panjang " + QByteArray::number(line) + '\n';
        QFile file(folder.binDir() + TdlgInfo::ReadmeName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(readme);
        file.close();

        const QStringList reachable = reachableAddresses();
        TdlgInfo dialog(folder.binDir(), nullptr);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Informasi"));
        // The dialog opens at a fixed 532 by 417.
        QCOMPARE(dialog.size(), QSize(532, 417));
        auto *memo = child<QPlainTextEdit>(dialog, "cxMemo1");
        QCOMPARE(memo->toPlainText(), QString::fromUtf8(readme));
        QVERIFY(memo->isReadOnly());
        QVERIFY(memo->verticalScrollBar()->maximum() > 0); // longer than the memo: it scrolls

        auto *address = child<QLineEdit>(dialog, "edIPAddress");
        QVERIFY(address->isReadOnly());
        // The skip comes after the readme checks, so those still run on a machine with no
        // reachable address.
        if (reachable.isEmpty())
            QSKIP("this machine has no address other machines could reach");
        // Polls the event loop, as the field may be filled only after the dialog is shown.
        QTRY_VERIFY(reachable.contains(address->text()));
    }

    // The program's own Readme.txt, hard-wrapped at 80 columns: the box shows
    // the same words, each paragraph and list item as one line that the box
    // wraps itself, and keeps the blank lines, headings, tables and examples.
    void showsTheReadmeParagraphsFlowed()
    {
        QFile source(QStringLiteral(AIRVAULT_BIN_DIR "/") + TdlgInfo::ReadmeName);
        QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(source.readAll());
        TdlgInfo dialog(QStringLiteral(AIRVAULT_BIN_DIR), nullptr);
        dialog.show();
        auto *memo = child<QPlainTextEdit>(dialog, "cxMemo1");
        const QString shown = memo->toPlainText();

        // Split on any whitespace, the shown text and the file give the same word sequence, so
        // rejoining lines neither drops nor adds words.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        QCOMPARE(shown.split(blanks, Qt::SkipEmptyParts), text.split(blanks, Qt::SkipEmptyParts));
        const QStringList fileLines = text.split(u'\n');
        const QStringList shownLines = shown.split(u'\n');
        // Counting empty strings among the lines counts blank lines, so the box keeps every blank
        // line of the file.
        QCOMPARE(shownLines.count(QString()), fileLines.count(QString()));
        // The rejoined paragraphs must cut the line count below two thirds of the file's; a
        // 300-line file must show fewer than 200 lines.
        QVERIFY2(shownLines.size() < fileLines.size() * 2 / 3, qPrintable(QString::number(shownLines.size())));

        // Each plain paragraph of the file (a run of lines at the margin that
        // are no heading, item, underline or table row) is one line in the box.
        static const QRegularExpression notPlain(QStringLiteral("^(\\s|[-*] |\\d+\\. |[-=]+$)|\\S {2,}\\S|^$"));
        static const QRegularExpression underline(QStringLiteral("^[-=]+$"));
        QStringList paragraphs;
        QStringList run;
        // The loop runs one past the end so the last run is flushed: value(size) returns an empty
        // string and the i < size test fails. A line joins the run only if it is plain and the
        // next line is not an underline, which would make it a heading.
        for (qsizetype i = 0; i <= fileLines.size(); ++i) {
            const QString line = fileLines.value(i);
            const bool heading = underline.match(fileLines.value(i + 1)).hasMatch();
            if (i < fileLines.size() && !heading && !notPlain.match(line).hasMatch()) {
                run.append(line);
                continue;
            }
            // Single-line runs look the same whether or not the box rejoins them, so only real
            // joins are collected.
            if (run.size() > 1)
                paragraphs.append(run.join(u' '));
            run.clear();
        }
        // At least five joined paragraphs, so the check cannot pass vacuously on a readme without
        // any.
        QVERIFY(paragraphs.size() >= 5);
        for (const QString &paragraph : std::as_const(paragraphs))
            QVERIFY2(shownLines.contains(paragraph), qPrintable(paragraph));

        // Each list item, heading, underline and table row of the file starts
        // a line of the box; an item's next lines follow on that line.
        static const QRegularExpression kept(QStringLiteral("^\\s*([-*] |\\d+\\. )|^[-=]+$|\\S {2,}\\S"));
        qsizetype keptLines = 0;
        for (qsizetype i = 0; i < fileLines.size(); ++i) {
            const QString &line = fileLines.at(i);
            if (!kept.match(line).hasMatch())
                continue;
            ++keptLines;
            // The raw kept line, indentation included, must begin some line of the box.
            const auto starts = std::find_if(shownLines.begin(), shownLines.end(),
                                             [&line](const QString &candidate) { return candidate.startsWith(line); });
            QVERIFY2(starts != shownLines.end(), qPrintable(line));
            const QString next = fileLines.value(i + 1);
            // A continuation is a non-blank, indented next line that is not itself kept. For an
            // item at the margin, both texts must appear joined by one space: "- first" followed
            // by "  second" shows as "- first second".
            const bool continues = !next.trimmed().isEmpty() && !kept.match(next).hasMatch() && next.startsWith(u' ');
            if (continues && !line.startsWith(u' '))
                QVERIFY2(starts->contains(line.trimmed() + u' ' + next.trimmed()), qPrintable(line));
        }
        // At least 20 kept lines, so this part also checks real content.
        QVERIFY(keptLines >= 20);

        // The box makes the breaks: a paragraph, one block, takes several lines of it.
        const QTextBlock first = memo->document()->findBlockByNumber(int(shownLines.indexOf(paragraphs.first())));
        QVERIFY(first.isValid());
        // Polled, since layout may happen only once events are processed. More than one layout
        // line means the box wrapped the block.
        QTRY_VERIFY(first.layout()->lineCount() > 1);
    }

    // With no readme in the bin folder, the dialog still opens and the box stays empty.
    void missingReadmeLeavesTheMemoEmpty()
    {
        TempProgramFolder folder;
        TdlgInfo dialog(folder.binDir(), nullptr);
        dialog.show();
        QCOMPARE(child<QPlainTextEdit>(dialog, "cxMemo1")->toPlainText(), QString());
    }

    void copyPutsTheWholeAddressOnTheClipboard()
    {
        if (reachableAddresses().isEmpty())
            QSKIP("this machine has no address other machines could reach");
        TempProgramFolder folder;
        TdlgInfo dialog(folder.binDir(), nullptr);
        dialog.show();
        auto *address = child<QLineEdit>(dialog, "edIPAddress");
        QTRY_VERIFY(reachableAddresses().contains(address->text()));
        const QString expected = address->text();
        // Other text goes onto the clipboard first, so the later comparison proves the click wrote
        // the address.
        QGuiApplication::clipboard()->setText(QStringLiteral("lama"));
        address->deselect(); // nothing selected: the address is still what the button is for
        auto *copy = child<QPushButton>(dialog, "btnCopy");
        QCOMPARE(copy->text(), QStringLiteral("Copy."));
        QCOMPARE(copy->toolTip(), QStringLiteral("Copy ke Clipboard."));
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void aboutOpensAboveTheInformationDialog()
    {
        TempProgramFolder folder;
        TdlgInfo info(folder.binDir(), nullptr);
        info.show();
        QStringList seen;
        QWidget *aboutParent = nullptr;
        // The click below runs the about dialog's modal loop and returns only after it closes. A
        // 20 ms timer firing inside that loop therefore finds the active modal widget, records its
        // parent, title and three labels, and closes it.
        QTimer closer;
        connect(&closer, &QTimer::timeout, &closer, [&] {
            auto *about = qobject_cast<TdlgMyAbout *>(QApplication::activeModalWidget());
            // Ticks before the about dialog is up are ignored.
            if (!about || !about->isVisible())
                return;
            aboutParent = about->parentWidget();
            seen << about->windowTitle() << child<QLabel>(*about, "Label1")->text()
                 << child<QLabel>(*about, "lbVersion")->text() << shownText(child<QLabel>(*about, "Label3"));
            about->close();
        });
        closer.start(20);
        child<QPushButton>(info, "cxButton1")->click(); // returns once the about dialog closed
        closer.stop();

        QCOMPARE(aboutParent, &info);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen.at(0), QStringLiteral("About..."));
        QCOMPARE(seen.at(1), QStringLiteral("Airvault"));
        QCOMPARE(seen.at(2), ProgramVersion::releaseText() + QStringLiteral(" untuk ORX")); // the project's version
        for (const QString &credit : {QStringLiteral("PulseAudio"), QStringLiteral("LAME"), QStringLiteral("FFmpeg"),
                                      QStringLiteral("fdkaac"), QStringLiteral("ORX")})
            QVERIFY2(seen.at(3).contains(credit), qPrintable(credit));
        QVERIFY(info.isVisible()); // back to the information dialog
    }

    // The mail label starts white, turns (255, 128, 64) while hovered and stays (0, 0, 255) after
    // the pointer leaves. A second dialog shows that a click alone also turns it (0, 0, 255).
    void addressColoursOnHoverAndClick()
    {
        TdlgMyAbout about(nullptr);
        about.show();
        QCOMPARE(about.size(), QSize(360, 255));
        auto *mail = child<ClickableImage>(about, "lbMail");
        QCOMPARE(mail->text(), TdlgMyAbout::Mail);
        QCOMPARE(mail->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(mailColour(about), QColor(Qt::white));

        // Enter and Leave are sent directly instead of moving the mouse, so the result does not
        // depend on where the pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(mail, &enter);
        QCOMPARE(mailColour(about), QColor(255, 128, 64));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(mail, &leave);
        QCOMPARE(mailColour(about), QColor(0, 0, 255));

        // A click marks it too, without the pointer ever leaving.
        TdlgMyAbout again(nullptr);
        again.show();
        auto *mail2 = child<ClickableImage>(again, "lbMail");
        QApplication::sendEvent(mail2, &enter);
        QTest::mouseClick(mail2, Qt::LeftButton);
        QCOMPARE(mailColour(again), QColor(0, 0, 255));
    }
};

QTEST_MAIN(TestDlgInfo)
#include "tst_dlginfo.moc"
