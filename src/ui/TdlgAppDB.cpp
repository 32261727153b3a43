#include "TdlgAppDB.h"

#include "app/WindowMessages.h"
#include "database/ConnectionSettings.h"
#include "database/DatabaseError.h"
#include "database/TAppDB.h"
#include "ui/TAppConfig.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QVBoxLayout>

#include <functional>

namespace {

// A drop-down whose list is filled by its dialog just before it opens.
class FillOnOpenComboBox : public QComboBox
{
public:
    FillOnOpenComboBox(std::function<void()> fill, QWidget *parent)
        : QComboBox(parent)
        , m_fill(std::move(fill))
    {
    }

    void showPopup() override
    {
        m_fill();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_fill;
};

} // namespace

TdlgAppDB::TdlgAppDB(TAppDB &db, TAppConfig &config, QWidget *owner)
    : DeferredInitDialog(owner)
    , FDB(db)
    , FAppConfig(config)
{
    setObjectName(QStringLiteral("dlgAppDB"));
    setWindowTitle(QStringLiteral("Setting Database"));
    setFixedSize(539, 261);
    setFont(tahoma(12));

    auto *group = new QGroupBox(QStringLiteral("Koneksi MySQL :"), this);
    group->setObjectName(QStringLiteral("grpConnection"));
    auto *grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);

    edServer = new FillOnOpenComboBox([this] { ListServers(); }, group);
    edServer->setObjectName(QStringLiteral("edServer"));
    edServer->setEditable(true);
    edServer->setInsertPolicy(QComboBox::NoInsert);
    edServer->setFixedWidth(164);

    edPort = new QSpinBox(group);
    edPort->setObjectName(QStringLiteral("edPort"));
    edPort->setRange(0, 60000);
    edPort->setFixedWidth(57);
    edPort->setButtonSymbols(QAbstractSpinBox::NoButtons);

    edUsername = new QLineEdit(group);
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edUsername->setMaxLength(100);

    edPassword = new QLineEdit(group);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setMaxLength(100);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    edDatabase = new FillOnOpenComboBox([this] { ListDatabaseNames(); }, group);
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    edDatabase->setEditable(true);
    edDatabase->setInsertPolicy(QComboBox::NoInsert);

    const auto caption = [group](const QString &text, QWidget *buddy) {
        auto *label = new QLabel(text, group);
        label->setBuddy(buddy);
        return label;
    };
    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(edServer);
    serverRow->addSpacing(12);
    serverRow->addWidget(caption(QStringLiteral("Port :"), edPort));
    serverRow->addWidget(edPort);
    serverRow->addStretch();
    grid->addWidget(caption(QStringLiteral("Server"), edServer), 0, 0);
    grid->addLayout(serverRow, 0, 1);
    grid->addWidget(caption(QStringLiteral("User :"), edUsername), 1, 0);
    grid->addWidget(edUsername, 1, 1);
    grid->addWidget(caption(QStringLiteral("Password :"), edPassword), 2, 0);
    grid->addWidget(edPassword, 2, 1);
    grid->addWidget(caption(QStringLiteral("Database :"), edDatabase), 3, 0);
    grid->addWidget(edDatabase, 3, 1);

    QHBoxLayout *buttons = saveCancelRow(QSize(75, 25), [this] { btnSaveClick(); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    layout->addLayout(buttons);

    btnCancel->setFocus();
    // Centred on the screen rather than on the owner.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TdlgAppDB::Values TdlgAppDB::shownValues() const
{
    return {edServer->currentText(), edPort->value(), edDatabase->currentText(), edUsername->text(),
            edPassword->text()};
}

void TdlgAppDB::Load()
{
    ShowConnectionSettings();
}

void TdlgAppDB::ShowConnectionSettings()
{
    edServer->setEditText(FDB.Server());
    edPort->setValue(FDB.Port());
    edDatabase->setEditText(FDB.Database());
    const QSqlDatabase connection = FDB.Connection();
    edUsername->setText(connection.userName());
    FDBPassword = connection.password();
    edPassword->clear();
}

void TdlgAppDB::replaceItems(QComboBox *combo, const QStringList &items)
{
    // The operator's text stays whatever the list holds.
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(combo->findText(text));
    combo->setEditText(text);
}

QStringList TdlgAppDB::FindServers(const QStringList &candidates, int port, int timeoutMs)
{
    QStringList probed;
    QStringList found;
    for (const QString &host : candidates) {
        if (host.isEmpty() || probed.contains(host, Qt::CaseInsensitive))
            continue;
        probed << host;
        QTcpSocket probe;
        probe.connectToHost(host, quint16(port));
        if (probe.waitForConnected(timeoutMs))
            found << host;
        probe.abort();
    }
    return found;
}

void TdlgAppDB::ListServers()
{
    if (!ready() || FDBServerListed)
        return;
    FAppConfig.BeginBusy(this, QStringLiteral("Searching MySQL servers..."), 0);
    const auto endBusy = qScopeGuard([this] { FAppConfig.EndBusy(); });
    const QStringList found =
        FindServers({FDB.Server(), QStringLiteral("localhost")}, ConnectionSettings::effectivePort(FDB.Port()), ProbeTimeoutMs);
    // A search that ran is not repeated, whatever it found.
    replaceItems(edServer, found);
    FDBServerListed = true;
}

QStringList TdlgAppDB::ListDatabases(const Values &shown)
{
    static int count = 0;
    const QString name = QStringLiteral("airvault-database-list-%1").arg(++count);
    QStringList names;
    QSqlError error;
    {
        QSqlDatabase link = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        link.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2")
                                   .arg(TAppDB::DefaultConnectTimeout)
                                   .arg(TAppDB::DefaultReadWriteTimeout));
        link.setHostName(shown.Server);
        link.setPort(ConnectionSettings::effectivePort(shown.Port));
        link.setUserName(shown.UserName);
        link.setPassword(shown.Password);
        if (link.open()) {
            QSqlQuery query(link);
            if (query.exec(QStringLiteral("SHOW DATABASES"))) {
                while (query.next())
                    names << query.value(0).toString();
            } else {
                error = query.lastError();
            }
        } else {
            error = link.lastError();
        }
        link.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (error.type() != QSqlError::NoError)
        throw DatabaseError(error);
    return names;
}

void TdlgAppDB::ListDatabaseNames()
{
    if (!ready() || FDBDatabaseListed)
        return;
    Values shown = shownValues();
    if (shown.Password.isEmpty())
        shown.Password = FDBPassword;
    // A failure leaves the list as it was and goes to the application's
    // handler, without a box; the next opening asks again.
    replaceItems(edDatabase, ListDatabases(shown));
    FDBDatabaseListed = true;
}

void TdlgAppDB::ApplyConnectionSettings(TAppDB &db, const Values &shown, const QString &configFile)
{
    QSqlDatabase connection = db.Connection();
    bool changed = false;
    if (shown.Server.compare(db.Server(), Qt::CaseInsensitive) != 0) {
        connection.setHostName(shown.Server);
        changed = true;
    }
    if (shown.Port != db.Port()) {
        connection.setPort(shown.Port);
        changed = true;
    }
    if (shown.Database.compare(db.Database(), Qt::CaseInsensitive) != 0) {
        connection.setDatabaseName(shown.Database);
        changed = true;
    }
    if (!shown.UserName.isEmpty()) {
        connection.setUserName(shown.UserName);
        changed = true;
    }
    if (!shown.Password.isEmpty()) {
        connection.setPassword(shown.Password);
        changed = true;
    }
    if (!changed)
        return;

    ConnectionSettings::write(configFile, QStringLiteral("Server"), shown.Server);
    ConnectionSettings::write(configFile, QStringLiteral("Database"), shown.Database);
    ConnectionSettings::write(configFile, QStringLiteral("Port"), QString::number(shown.Port));
    ConnectionSettings::write(configFile, QStringLiteral("UserName"), shown.UserName);
    if (!shown.Password.isEmpty())
        ConnectionSettings::write(configFile, QStringLiteral("Password"), shown.Password);
}

void TdlgAppDB::btnSaveClick()
{
    if (!ready())
        return;
    ApplyConnectionSettings(FDB, shownValues(), FAppConfig.ConfigFile());
    accept();
}
