#pragma once

#include "app/TAppSettings.h"
#include "web/PlayerSite.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

struct WebSettings;

// Publishes the four record folders through the web server, in one of two
// ways that section "Web" of config.ini chooses: links in the folder that the
// package's web configuration serves (no restart, no root), or an alias file
// that the web server includes, followed by its restart command. Given the
// web player's page folder, it also publishes the player under /airvault/ and
// writes its loggers.json and the clip tool's site file beside the links or
// the alias file. The logger settings dialog calls Publish after every Save,
// and asks at load whether the alias file is there.
//
// A record folder is published only as its canonical path, and only when
// that is a real folder outside the system's own. With a login asked for and
// no password file, nothing is published. Main thread.
class WebPublisher : public QObject
{
    Q_OBJECT
public:
    static inline const QString MissingAliasFileText =
        QStringLiteral("File konfigurasi \"%1\" tidak ditemukan!\r\nSilahkan cek Instalasi Logger.");
    static inline const QString NoLoginText = QStringLiteral("Web: rekaman diterbitkan tanpa login ([Web] Login=0).");
    static inline const QString NoPasswordFileText =
        QStringLiteral("Web: Login=1 tetapi file kata sandi \"%1\" tidak ada atau kosong; tidak ada rekaman yang "
                       "diterbitkan.");
    static inline const QString RefusedFolderText =
        QStringLiteral("Web: folder rekaman Logger %1 \"%2\" tidak diterbitkan: bukan folder nyata, atau folder "
                       "sistem.");
    static inline const QString UnwritableAliasFileText =
        QStringLiteral("Web: file alias \"%1\" tidak dapat ditulis oleh akun ini (%2); rekaman tidak diterbitkan "
                       "ulang. Beri akun ini hak tulis atas file itu, atau pakai konfigurasi web dari paket.");
    static inline const QString UnwritableFolderText =
        QStringLiteral("Web: folder terbit \"%1\" tidak dapat diubah (%2); rekaman tidak diterbitkan ulang. Akun "
                       "ini harus anggota grup airvault.");

    // `configFile` is config.ini, whose section "Web" is read at each call.
    explicit WebPublisher(QString configFile);


    // The installed page of the web player (share/airvault/web); empty, the
    // default, publishes no player. Main thread.
    void setPlayerFolder(const QString &pageFolder) { m_playerFolder = pageFolder; }
    // Where the player is published from, with the place of its two files.
    PlayerSite playerSite() const;
    static inline const QString LoggersFileName = QStringLiteral("airvault-loggers.json");
    static inline const QString SiteFileName = QStringLiteral("airvault-site.json");

    // Publishes what `settings` name, in the way section "Web" chooses. The
    // alias file's restart runs elevated when its program exists. Returns at
    // once: a restart that is missing, fails or hangs is not waited for; what
    // cannot be written is reported and nothing is restarted.
    void Publish(const TAppSettings &settings) const;
    // What start-up tells the operator of the web side: a value read as its
    // default, and recordings published without a login.
    void AnnounceAtStart(const TAppSettings &settings) const;

    bool AliasFileExists() const;
    // The alias file's name without its folder, as the operator is told it.
    QString AliasFileName() const;
    // The load-time warning of the logger settings dialog; empty when the
    // alias file exists, or the package's folder publishes.
    QString MissingAliasFileWarning() const;

    // The restart's program (with its full path) and arguments; empty when the
    // command is empty or its program is no executable here or on PATH.
    static QStringList RestartArguments(const QString &restartCommand);

    // The folder as the web server may serve it: its canonical path, when
    // that is a folder and none of the system's own; empty otherwise.
    static QString PublishableFolder(const QString &recordFolder);

signals:
    // Lines for the activity log.
    void logLine(const QString &text);

private:
    // Section "Web", with a log line for each value read as its default.
    WebSettings loadReported() const;
    PlayerSite playerSite(const WebSettings &web) const;
    // `settings` with each record folder as published (empty for none).
    TAppSettings published(const TAppSettings &settings, const WebSettings &web) const;
    void publishToFolder(const TAppSettings &published, const WebSettings &web) const;
    void publishThroughAliasFile(const TAppSettings &published, const WebSettings &web, const PlayerSite &site) const;
    void log(const QString &line) const;

    QString m_configFile;
    QString m_playerFolder;
};
