#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Keeps one running instance per user and settings folder, since two would
// write the same config.ini. The first instance listens on a local socket; a
// later one asks it to show its window and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &settingsFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance (and now listens);
    // false when another instance runs and was asked to raise its window.
    bool tryRun();

    static QString serverName(const QString &settingsFolder);

signals:
    void activationRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
