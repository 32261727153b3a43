#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// Record folders made of real files for retention tests: recordings, ledgers
// in the program's format, and a manifest to prove what survived.
namespace RecordingTree {

// Creates the folders above `path` as needed; false when the write failed.
bool writeFile(const QString &path, const QByteArray &contents);
// A day's ledger in `dateFolder`: an open and a close line for each
// (logger, relative name).
void writeLedger(const QString &dateFolder, const QDate &day, const QList<QPair<int, QString>> &files);

// Every entry under `root`, links not followed: relative path → "dir",
// "link:<target>" or the file's SHA-256.
QMap<QString, QString> manifest(const QString &root);

} // namespace RecordingTree
