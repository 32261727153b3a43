/*
 * Dialog for the MySQL connection settings. The server and database drop-downs fill their lists
 * lazily: opening one posts a background probe to FTasks, and the continuation the probe returns
 * updates the widget. The stored password is kept in FDBPassword and never shown in the field.
 * Database listing falls back to the stored password when the field is empty. Save applies the
 * shown values to FDB and the config file.
 */
#include "TdlgAppDB.h"

#include "app/WindowMessages.h"
#include "database/ConnectionProbe.h"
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
#include <QScreen>
#include <QSpinBox>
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
        // Filling runs just before the popup opens. Because the probes are posted, the popup shows
        // the list as it stands at that moment.
        m_fill();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_fill;
};

} // namespace

// %1 receives the DatabaseError message.
const QString TdlgAppDB::UnlistedText = QStringLiteral("Daftar database tidak dapat dibaca: %1");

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
    // With NoInsert, typed text is never added to the list, but it is still read through
    // currentText.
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
    // These values follow the field order of Values: server, port, database, user name, password.
    // Reordering that struct would mix them up.
    return {edServer->currentText(), edPort->value(), edDatabase->currentText(), edUsername->text(),
            edPassword->text()};
}

void TdlgAppDB::Load()
{
    ShowConnectionSettings();
}

void TdlgAppDB::ShowConnectionSettings()
{
    const Values current = ConnectionProbe::Current(FDB);
    edServer->setEditText(current.Server);
    edPort->setValue(current.Port);
    edDatabase->setEditText(current.Database);
    edUsername->setText(current.UserName);
    FDBPassword = current.Password;
    // The password field is left empty so the stored password is never displayed.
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

void TdlgAppDB::ListServers()
{
    // A search that ran or runs is not repeated, whatever it found.
    if (!ready() || FServersAsked)
        return;
    // FServersAsked is never cleared, so each dialog searches for servers at most once.
    FServersAsked = true;
    // The candidates are the current server and localhost, both probed on the effective port.
    const QStringList candidates{FDB.Server(), QStringLiteral("localhost")};
    const int port = ConnectionSettings::effectivePort(FDB.Port());
    // The list fills in when the search ends; the dialog answers meanwhile.
    FTasks.post([this, candidates, port]() -> TaskQueue::Continuation {
        const QStringList found = ConnectionProbe::FindServers(candidates, port, ProbeTimeoutMs);
        return [this, found] { replaceItems(edServer, found); };
    });
}

void TdlgAppDB::ListDatabaseNames()
{
    // The databases are listed at most once after a success, and no second request is made while
    // one is pending. This stays so even if the connection fields change later.
    if (!ready() || FDBDatabaseListed || FDatabasesAsked)
        return;
    FDatabasesAsked = true;
    Values shown = shownValues();
    // An empty password field means the stored password is used.
    if (shown.Password.isEmpty())
        shown.Password = FDBPassword;
    FTasks.post([this, shown]() -> TaskQueue::Continuation {
        QStringList names;
        QString error;
        try {
            names = ConnectionProbe::ListDatabases(shown);
        } catch (const DatabaseError &e) {
            error = e.message();
        }
        return [this, names, error] {
            // Clearing the flag lets the next opening retry after a failure.
            FDatabasesAsked = false;
            // A failure leaves the list as it was and says why in place of
            // it, without a box; the next opening asks again.
            edDatabase->setToolTip(error.isEmpty() ? QString() : UnlistedText.arg(error));
            if (!error.isEmpty())
                return;
            replaceItems(edDatabase, names);
            FDBDatabaseListed = true;
        };
    });
}

void TdlgAppDB::btnSaveClick()
{
    if (!ready())
        return;
    // The shown values, with the password exactly as typed, are applied to FDB and written to the
    // config file before the dialog closes.
    ConnectionProbe::ApplyConnectionSettings(FDB, shownValues(), FAppConfig.ConfigFile());
    accept();
}
