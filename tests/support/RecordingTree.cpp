/*
 * Helpers that build record folders on disk for tests and take a snapshot of them. writeLedger()
 * goes through writeFile() to write two JSON lines per recording, and manifest() maps each entry
 * under a root to a fingerprint so two snapshots can be compared.
 */
#include "support/RecordingTree.h"

#include "recording/LedgerLine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace RecordingTree {

bool writeFile(const QString &path, const QByteArray &contents)
{
    // The result is not checked here; a missing parent folder makes open fail below, so the
    // function still returns false.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

void writeLedger(const QString &dateFolder, const QDate &day, const QList<QPair<int, QString>> &files)
{
    QByteArray text;
    // Both lines share logger and file, and the close line adds Ended::Hour; two files, for
    // example, give four lines.
    for (const auto &[logger, name] : files) {
        LedgerLine line;
        line.logger = logger;
        line.file = name;
        line.event = LedgerLine::Event::Open;
        text += line.toJson() + '\n';
        line.event = LedgerLine::Event::Close;
        line.ended = LedgerLine::Ended::Hour;
        text += line.toJson() + '\n';
    }
    writeFile(dateFolder + QStringLiteral("/ledger-%1.jsonl").arg(day.toString(QStringLiteral("yyyy-MM-dd"))), text);
}

QMap<QString, QString> manifest(const QString &root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString key = base.relativeFilePath(path);
        // Checked before isDir, so a link to a folder records its target and the iterator does not
        // descend into it.
        if (info.isSymLink()) {
            entries.insert(key, QStringLiteral("link:") + info.symLinkTarget());
        } else if (info.isDir()) {
            entries.insert(key, QStringLiteral("dir"));
        } else {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // An unreadable file still gets an entry, the hash of no data.
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            entries.insert(key, QString::fromLatin1(hash.result().toHex()));
        }
    }
    return entries;
}

} // namespace RecordingTree
