#pragma once

#include "app/TStation.h"

#include <QDateTime>
#include <QString>

// Folder, file names and encoder command line of a recording about to start.
struct RecordingTarget
{
    QString EncoderName;
    QString Command;
    QString Filename;   // full path
    QString FilenameDB; // relative to the record folder, "/"-separated
    QString DateFolder; // the folder the file goes into

    // Names the file after the logger and the start moment, in a day folder
    // (FolderMode 0) or a month folder (any other FolderMode). A new recording
    // never replaces an earlier file: in month folders the day joins the name,
    // and a name already taken gets a counter. Creates the date folder when missing.
    // Unknown encoder indexes give an empty result (EncoderName empty).
    static RecordingTarget Build(int logger, const TStation &station, int folderMode, const QDateTime &startAt);

    // The date folder's name: yyyy-MM-dd (FolderMode 0) or yyyy-MM.
    static QString dateName(const QDate &day, int folderMode);
    // Whether `name` (no folder) has the form of a recording of this logger
    // started on `day`, as Build() names them.
    static bool isRecordingName(const QString &name, int logger, const QDate &day, int folderMode);

    static QString encoderCommand(const TStation &station, const QString &filename);
    // A sample rate in kHz as the MP3 encoder takes it: 44100 → "44.1".
    static QString kiloHertz(int rate);
};
