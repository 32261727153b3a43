/*
 * Lets the operator pick, for each logger, a station identity and a sound card in one fixed-size
 * window under a logo strip. On the first show it posts MSG_STARTUP to itself; handling that event
 * starts the asynchronous fetch of station choices and fills every logger's identity entry. An
 * identity picked in an entry comes back through AssignStation, which names it on that logger's
 * label and keeps its ids. Simpan reads the controls through choices and refuses them with a box
 * when SelectionProblems finds anything. Otherwise SaveChoices writes them into the settings, the
 * recording log and the config file, and then the dialog accepts.
 */
#include "TdlgStationSelect.h"

#include "app/SettingsStore.h"
#include "app/WindowMessages.h"
#include "database/RecordingLog.h"
#include "database/StationChoicesLoader.h"
#include "ui/DialogLook.h"
#include "ui/ElidedLabel.h"
#include "ui/StationIdentityEntry.h"
#include "ui/TAppConfig.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The logo strip spans the full dialog width, and LoadLogo scales the logo down to fit it.
constexpr int DialogWidth = 530;
constexpr int LogoHeight = 76;
constexpr int GroupHeight = 120;

} // namespace

// Each line ends in \r\n, so SelectionProblems can join them into one message.
const QString TdlgStationSelect::NoIdentityLine = QStringLiteral(" - Program dan Daerah belum dipilih!\r\n");
const QString TdlgStationSelect::SharedDeviceLine = QStringLiteral(" - Soundcard tidak boleh ada yang sama!\r\n");
const QString TdlgStationSelect::StationCaption = QStringLiteral("Stasiun");

TdlgStationSelect::TdlgStationSelect(StationChoicesLoader &choices, RecordingLog &recordingLog, TAppConfig &config,
                                     TAppSettings &settings, const QStringList &deviceNames, QWidget *owner)
    : QDialog(owner)
    , FChoicesLoader(choices)
    , FRecordingLog(recordingLog)
    , FAppConfig(config)
    , FSettings(settings)
{
    setObjectName(QStringLiteral("dlgStationSelect"));
    setWindowTitle(QStringLiteral("Pilih Stasiun"));
    setFixedSize(DialogWidth, 620);
    setFont(DialogLook::tahoma(12, true));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(DialogWidth, LogoHeight);
    Image1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Image1);

    auto *groups = new QVBoxLayout;
    groups->setContentsMargins(6, 0, 6, 0);
    groups->setSpacing(0);
    // Each group's controls are kept through controls(n), which AssignStation and choices() read
    // later.
    for (int n = 1; n <= LoggerCount; ++n) {
        auto *group = new QGroupBox(QStringLiteral("Logger %1").arg(n), this);
        group->setObjectName(QStringLiteral("grpLogger%1").arg(n));
        group->setFixedHeight(GroupHeight);
        buildLogger(n, group, deviceNames);
        groups->addWidget(group);
    }
    layout->addLayout(groups);

    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("pnlBottom"));
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(8, 8, 12, 8);
    btnSelect = new QPushButton(QStringLiteral("Simpan"), band);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setFont(DialogLook::tahoma(13, true));
    btnSelect->setFixedSize(100, 32);
    connect(btnSelect, &QPushButton::clicked, this, &TdlgStationSelect::btnSelectClick);
    bandLayout->addStretch();
    bandLayout->addWidget(btnSelect);
    // Stretch 1 gives the bottom band whatever height the groups leave.
    layout->addWidget(band, 1);

    LoadLogo();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TdlgStationSelect::~TdlgStationSelect() = default;

void TdlgStationSelect::buildLogger(int n, QWidget *group, const QStringList &deviceNames)
{
    LoggerControls &c = controls(n);

    c.label = new ElidedLabel(group);
    c.label->setObjectName(QStringLiteral("Label%1").arg(n));
    c.label->setFixedSize(402, 40);
    c.label->setWordWrap(true);
    c.label->setFont(DialogLook::tahoma(15, true));
    c.label->setAutoFillBackground(true);
    QPalette palette = c.label->palette();
    palette.setColor(QPalette::Window, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    c.label->setPalette(palette);
    // The label shows the plain caption until an identity is assigned.
    c.label->setFullText(StationCaption);

    c.device = new QComboBox(group);
    c.device->setObjectName(QStringLiteral("edDeviceId%1").arg(n));
    c.device->setFixedWidth(406);
    c.device->addItems(deviceNames);
    // No sound card is preselected, so a logger's DeviceIndex stays -1 until the operator picks
    // one.
    c.device->setCurrentIndex(-1);
    c.device->installEventFilter(this);

    c.identity = new StationIdentityEntry(FAppConfig, group);
    c.identity->setObjectName(QStringLiteral("edIdentity%1").arg(n));
    c.identity->setFixedWidth(406);
    // Each entry's callback carries its own logger number n.
    c.identity->setOnAssign([this, n](std::uint32_t typeId, std::uint32_t regionId) {
        return AssignStation(n, typeId, regionId);
    });

    auto *deviceCaption = new QLabel(QStringLiteral("Soundcard :"), group);
    deviceCaption->setBuddy(c.device);

    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    grid->addWidget(c.label, 0, 1, Qt::AlignLeft);
    grid->addWidget(deviceCaption, 1, 0);
    grid->addWidget(c.device, 1, 1, Qt::AlignLeft);
    grid->addWidget(c.identity, 2, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
}

// If the file is missing or unreadable, the strip stays empty. A logo is scaled only when it is
// larger than the strip, keeping its aspect ratio; a smaller one is shown centred at its own size.
void TdlgStationSelect::LoadLogo()
{
    QPixmap logo;
    if (!logo.load(FAppConfig.AssetsDir() + QStringLiteral("logo.jpg")))
        return;
    if (logo.width() > Image1->width() || logo.height() > Image1->height())
        logo = logo.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image1->setPixmap(logo);
}

// The callback may run after this returns. When the fetch fails, FChoices becomes empty, so every
// later AssignStation returns false. FTag 2 marks the start-up as done.
bool TdlgStationSelect::event(QEvent *e)
{
    if (int(e->type()) == MSG_STARTUP) {
        for (LoggerControls &c : FLoggers)
            c.identity->showLoading();
        FChoicesLoader.load(this, [this](const StationChoicesLoader::Result &result) {
            FChoices = result.value_or(StationChoices());
            for (LoggerControls &c : FLoggers) {
                if (result)
                    c.identity->Fill(FChoices);
                else
                    c.identity->showUnavailable();
            }
        });
        FTag = 2;
        return true;
    }
    return QDialog::event(e);
}

// Only the first show posts the start-up event, and later shows change nothing. Posting rather
// than loading here lets the show finish before the fetch begins; FTag 1 means the event is posted
// but not yet handled.
void TdlgStationSelect::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (FTag != 0)
        return;
    FTag = 1;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MSG_STARTUP)));
}

// Only the device lists have this filter. The cast skips other objects, and a list with nothing
// chosen lets the key through.
bool TdlgStationSelect::eventFilter(QObject *watched, QEvent *e)
{
    // Delete takes a logger's sound card away.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete) {
        auto *combo = qobject_cast<QComboBox *>(watched);
        if (combo && combo->currentIndex() >= 0) {
            combo->setCurrentIndex(-1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// The label shows the region as soon as it is found. For example, a listed region with an unlisted
// type leaves the label showing only the region and returns false, with the kept ids unchanged.
bool TdlgStationSelect::AssignStation(int n, std::uint32_t typeId, std::uint32_t regionId)
{
    ElidedLabel *label = controls(n).label;
    const std::optional<QString> region = FChoices.regionName(regionId);
    if (!region)
        return false;
    label->setFullText(*region);
    const std::optional<QString> type = FChoices.typeName(typeId);
    if (!type)
        return false;
    label->setFullText(*region + QLatin1Char(' ') + *type);
    FTypeId.at(std::size_t(n - 1)) = typeId;
    FRegionId.at(std::size_t(n - 1)) = regionId;
    // The entry shows the identity kept, whoever assigned it.
    controls(n).identity->select(typeId, regionId);
    return true;
}

// IdentityEntered comes from the entry's own text, not from the kept ids. So an identity typed but
// never assigned counts for the check while its TypeId stays at the value kept so far.
TdlgStationSelect::Choices TdlgStationSelect::choices() const
{
    Choices result;
    for (int n = 1; n <= LoggerCount; ++n) {
        const LoggerControls &c = controls(n);
        LoggerChoice &choice = result.at(std::size_t(n - 1));
        choice.IdentityEntered = !c.identity->isEmpty();
        choice.TypeId = FTypeId.at(std::size_t(n - 1));
        choice.RegionId = FRegionId.at(std::size_t(n - 1));
        choice.StationName = c.label->fullText();
        choice.DeviceIndex = c.device->currentIndex();
        if (choice.DeviceIndex >= 0)
            choice.DeviceName = c.device->currentText();
    }
    return result;
}

// Every pair of loggers is compared, and loggers with no device (-1) never clash. For example,
// loggers 1 and 3 both on device 2 add the shared line. Both lines can appear together.
QString TdlgStationSelect::SelectionProblems(const Choices &choices)
{
    QString text;
    const bool anyIdentity =
        std::any_of(choices.begin(), choices.end(), [](const LoggerChoice &c) { return c.IdentityEntered; });
    if (!anyIdentity)
        text += NoIdentityLine;
    bool shared = false;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        for (std::size_t j = i + 1; j < choices.size(); ++j)
            shared = shared || (choices[i].DeviceIndex >= 0 && choices[i].DeviceIndex == choices[j].DeviceIndex);
    }
    if (shared)
        text += SharedDeviceLine;
    return text;
}

bool TdlgStationSelect::CheckSelection()
{
    const QString problems = SelectionProblems(choices());
    if (problems.isEmpty())
        return true;
    FAppConfig.Information(problems);
    return false;
}

// The first loop writes ids and names for every logger, zeros included. The second skips any
// logger whose type or region is 0: it is neither queued nor given an entry in the map. A logger
// with an identity but no device gets an empty device name in the map. All names are written in
// one call at the end.
void TdlgStationSelect::SaveChoices(const Choices &choices, TAppSettings &settings, RecordingLog &recordingLog,
                                    const QString &configFile)
{
    for (int n = 1; n <= LoggerCount; ++n) {
        const LoggerChoice &choice = choices.at(std::size_t(n - 1));
        TStation &station = settings.station(n);
        station.TypeId = choice.TypeId;
        station.RegionId = choice.RegionId;
        station.StationName = choice.StationName;
    }
    QMap<int, QString> deviceNames;
    for (int n = 1; n <= LoggerCount; ++n) {
        const LoggerChoice &choice = choices.at(std::size_t(n - 1));
        TStation &station = settings.station(n);
        if (station.TypeId == 0 || station.RegionId == 0)
            continue;
        recordingLog.StoreIdentity(n, station.TypeId, station.RegionId);
        // Only a device makes a logger active; without one it keeps the state it had.
        if (choice.DeviceIndex >= 0) {
            station.RecordDeviceName = choice.DeviceName;
            station.Active = true;
        } else {
            station.RecordDeviceName.clear();
        }
        deviceNames.insert(n, station.RecordDeviceName);
    }
    SettingsStore(configFile).SaveRecordDeviceNames(deviceNames);
}

// Nothing is saved while ready() is false or while a problem is shown. The dialog accepts only
// after SaveChoices returns.
void TdlgStationSelect::btnSelectClick()
{
    if (!ready() || !CheckSelection())
        return;
    SaveChoices(choices(), FSettings, FRecordingLog, FAppConfig.ConfigFile());
    accept();
}
