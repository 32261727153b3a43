/*
 * Edits one logger's set-up: its station identity, capture device, sample rate and channels,
 * record folder and encoder. Load turns the stored station into control positions with
 * LoggerSetup::FromStation and starts an asynchronous fetch of station choices; when they arrive,
 * the identity entry is filled. Picking an identity in the entry calls back into AssignStation,
 * which keeps FTypeId and FRegionId and names them on Label1. Save gathers the controls through
 * shownSetup and has LoggerSetup check them. It then stores them, queues the identity with
 * RecordingLog, calls publish and accepts. A problem or a failed write keeps the dialog open.
 */
#include "TdlgSettings.h"

#include "app/SettingsStore.h"
#include "database/RecordingLog.h"
#include "database/StationChoicesLoader.h"
#include "platform/IniFile.h"
#include "recording/AudioUtils.h"
#include "ui/ElidedLabel.h"
#include "ui/StationIdentityEntry.h"
#include "ui/TAppConfig.h"
#include "ui/TdlgFDKAACSettings.h"
#include "ui/TdlgLAMESettings.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

// The recording group shows the second caption when the logger is encoding and its capture
// controls are locked.
const QString TdlgSettings::RecordingCaption = QStringLiteral("Recording :");
const QString TdlgSettings::RecordingActiveCaption = QStringLiteral("Recording (AKTIF) : ");

TdlgSettings::TdlgSettings(int logger, bool isEncoding, StationChoicesLoader &choices, RecordingLog &recordingLog,
                           TAppConfig &config, TAppSettings &settings, const QStringList &deviceNames,
                           QString aliasFileWarning, std::function<void()> publish, QWidget *owner)
    : DeferredInitDialog(owner)
    , FIndex(logger)
    , FIsEncoding(isEncoding)
    , FChoicesLoader(choices)
    , FRecordingLog(recordingLog)
    , FAppConfig(config)
    , FSettings(settings)
    , FDeviceNames(deviceNames)
    , FAliasFileWarning(std::move(aliasFileWarning))
    , FPublish(std::move(publish))
{
    setObjectName(QStringLiteral("dlgSettings"));
    setWindowTitle(QStringLiteral("Setting"));

    // Each caption is parented to its buddy's own group, and setBuddy sends the label's shortcut
    // focus to that control.
    const auto caption = [](const QString &text, QWidget *buddy) {
        auto *label = new QLabel(text, buddy->parentWidget());
        label->setBuddy(buddy);
        return label;
    };
    // Column 1 stretches, so the fields take the free width while the captions in column 0 keep
    // their natural size.
    const auto grid = [](QGroupBox *group) {
        auto *g = new QGridLayout(group);
        g->setHorizontalSpacing(8);
        g->setVerticalSpacing(6);
        g->setColumnStretch(1, 1);
        return g;
    };

    auto *grpStation = new QGroupBox(QStringLiteral("Stasiun Radio :"), this);
    grpStation->setObjectName(QStringLiteral("grpStation"));
    edIdentity = new StationIdentityEntry(FAppConfig, grpStation);
    edIdentity->setObjectName(QStringLiteral("edIdentity"));
    // The entry gets AssignStation's result back, so it learns whether the identity was kept or
    // refused.
    edIdentity->setOnAssign([this](std::uint32_t typeId, std::uint32_t regionId) {
        return AssignStation(typeId, regionId);
    });
    // shownSetup later reads the station name back from this label's fullText().
    Label1 = new ElidedLabel(grpStation);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFixedHeight(20);
    Label1->setFont(tahoma(11));
    Label1->setAutoFillBackground(true);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::Window, QColor(51, 51, 51));
    palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    Label1->setPalette(palette);
    auto *stationLayout = new QVBoxLayout(grpStation);
    stationLayout->setSpacing(6);
    stationLayout->addWidget(edIdentity);
    stationLayout->addWidget(Label1);

    grpRecording = new QGroupBox(RecordingCaption, this);
    grpRecording->setObjectName(QStringLiteral("grpRecording"));
    edRecordDeviceID = new QComboBox(grpRecording);
    edRecordDeviceID->setObjectName(QStringLiteral("edRecordDeviceID"));
    edRecordDeviceID->addItems(FDeviceNames);
    // Lets eventFilter see key presses on the device list, so Delete can clear it.
    edRecordDeviceID->installEventFilter(this);
    edRecordFreq = new QComboBox(grpRecording);
    edRecordFreq->setObjectName(QStringLiteral("edRecordFreq"));
    // Each item carries its rate as data. Load and shownSetup, however, use only the position,
    // which is an index into AudioUtils::SampleRates.
    for (const int rate : AudioUtils::SampleRates)
        edRecordFreq->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
    edRecordChannel = new QComboBox(grpRecording);
    edRecordChannel->setObjectName(QStringLiteral("edRecordChannel"));
    edRecordChannel->addItems(AudioUtils::ChannelTitles());
    auto *recordingLayout = grid(grpRecording);
    recordingLayout->addWidget(caption(QStringLiteral("Device :"), edRecordDeviceID), 0, 0);
    recordingLayout->addWidget(edRecordDeviceID, 0, 1);
    recordingLayout->addWidget(caption(QStringLiteral("Sample Rate :"), edRecordFreq), 1, 0);
    recordingLayout->addWidget(edRecordFreq, 1, 1);
    recordingLayout->addWidget(caption(QStringLiteral("Channel :"), edRecordChannel), 2, 0);
    recordingLayout->addWidget(edRecordChannel, 2, 1);

    auto *grpOutput = new QGroupBox(QStringLiteral("Output :"), this);
    grpOutput->setObjectName(QStringLiteral("grpOutput"));
    edRecordFolder = new QLineEdit(grpOutput);
    edRecordFolder->setObjectName(QStringLiteral("edRecordFolder"));
    // Read-only, so the folder changes only through the browse button.
    edRecordFolder->setReadOnly(true);
    btnRecordFolder = new QToolButton(grpOutput);
    btnRecordFolder->setObjectName(QStringLiteral("btnRecordFolder"));
    btnRecordFolder->setText(QStringLiteral("..."));
    connect(btnRecordFolder, &QToolButton::clicked, this, &TdlgSettings::edRecordFolderBrowse);
    edEncoder = new QComboBox(grpOutput);
    edEncoder->setObjectName(QStringLiteral("edEncoder"));
    edEncoder->addItems(AudioUtils::EncoderTitles());
    btnEncoderSettings = new QPushButton(QStringLiteral("Settings"), grpOutput);
    btnEncoderSettings->setObjectName(QStringLiteral("btnEncoderSettings"));
    btnEncoderSettings->setFixedSize(75, 25);
    connect(btnEncoderSettings, &QPushButton::clicked, this, &TdlgSettings::btnEncoderSettingsClick);
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(2);
    folderRow->addWidget(edRecordFolder, 1);
    folderRow->addWidget(btnRecordFolder);
    auto *encoderRow = new QHBoxLayout;
    encoderRow->addWidget(edEncoder, 1);
    encoderRow->addWidget(btnEncoderSettings);
    auto *outputLayout = grid(grpOutput);
    outputLayout->addWidget(caption(QStringLiteral("Folder Audio :"), edRecordFolder), 0, 0);
    outputLayout->addLayout(folderRow, 0, 1);
    outputLayout->addWidget(caption(QStringLiteral("Encoder :"), edEncoder), 1, 0);
    outputLayout->addLayout(encoderRow, 1, 1);

    QHBoxLayout *buttons = saveCancelRow(QSize(75, 25), [this] { btnSaveClick(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grpStation);
    layout->addWidget(grpRecording);
    layout->addWidget(grpOutput);
    layout->addStretch();
    layout->addLayout(buttons);

    btnCancel->setFocus();
    placeFixed(440, 360);
}

TdlgSettings::~TdlgSettings() = default;

// The kept identity starts as the stored one, so Save without a new pick stores the same ids. The
// choices callback can run after the rest of Load has filled the controls. If the fetch fails,
// FChoices stays as it was, and every later AssignStation returns false.
void TdlgSettings::Load()
{
    const TStation &s = FSettings.station(FIndex);
    const LoggerSetup setup = LoggerSetup::FromStation(s, FDeviceNames);
    FTypeId = setup.TypeId;
    FRegionId = setup.RegionId;
    // Until the lists come, and with the database away, the logger keeps its
    // stored identity and the rest of its set-up can still be changed.
    edIdentity->showLoading();
    FChoicesLoader.load(this, [this](const StationChoicesLoader::Result &result) {
        if (result)
            choicesLoaded(*result);
        else
            edIdentity->showUnavailable();
    });
    Label1->setFullText(setup.StationName);
    edRecordDeviceID->setCurrentIndex(setup.DeviceIndex);
    edRecordFreq->setCurrentIndex(setup.RatePosition);
    edRecordChannel->setCurrentIndex(setup.ChannelPosition);
    // The disabled lists still hold the loaded positions, so Save stores the capture set-up
    // unchanged. The Delete key is also ignored on a disabled device list.
    if (FIsEncoding) {
        for (QComboBox *list : {edRecordDeviceID, edRecordFreq, edRecordChannel})
            list->setEnabled(false);
        grpRecording->setTitle(RecordingActiveCaption);
    }
    edEncoder->setCurrentIndex(setup.EncoderPosition);
    edRecordFolder->setText(setup.RecordFolder);
    if (!FAliasFileWarning.isEmpty())
        FAppConfig.Warning(FAliasFileWarning);
}

// Index -1 means no device; shownSetup then leaves DeviceName unset. Returning true consumes the
// key, so the combo box never sees it.
bool TdlgSettings::eventFilter(QObject *watched, QEvent *e)
{
    // Delete takes the logger's device away; Save then makes it inactive.
    if (watched == edRecordDeviceID && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Delete && edRecordDeviceID->isEnabled()
        && edRecordDeviceID->currentIndex() >= 0) {
        edRecordDeviceID->setCurrentIndex(-1);
        return true;
    }
    return DeferredInitDialog::eventFilter(watched, e);
}

// The choices are kept for AssignStation's name lookups. select then shows the identity kept so
// far, which may be the stored one or one assigned since Load.
void TdlgSettings::choicesLoaded(const StationChoices &choices)
{
    FChoices = choices;
    edIdentity->Fill(choices);
    edIdentity->select(FTypeId, FRegionId);
}

// The region is checked first and then the type; if either is missing, the label, the ids and the
// entry all stay as they were. For example, a listed region with an unlisted type returns false
// and keeps the old label.
bool TdlgSettings::AssignStation(std::uint32_t typeId, std::uint32_t regionId)
{
    const std::optional<QString> region = FChoices.regionName(regionId);
    if (!region)
        return false;
    const std::optional<QString> type = FChoices.typeName(typeId);
    if (!type)
        return false;
    Label1->setFullText(*region + QLatin1Char(' ') + *type);
    FTypeId = typeId;
    FRegionId = regionId;
    edIdentity->select(typeId, regionId);
    return true;
}

// Control positions are copied as they stand, with -1 meaning nothing is chosen. A device name is
// filled in only when a device is chosen.
LoggerSetup TdlgSettings::shownSetup() const
{
    LoggerSetup setup;
    setup.TypeId = FTypeId;
    setup.RegionId = FRegionId;
    setup.StationName = Label1->fullText();
    setup.DeviceIndex = edRecordDeviceID->currentIndex();
    if (setup.DeviceIndex >= 0)
        setup.DeviceName = edRecordDeviceID->currentText();
    setup.RatePosition = edRecordFreq->currentIndex();
    setup.ChannelPosition = edRecordChannel->currentIndex();
    setup.EncoderPosition = edEncoder->currentIndex();
    setup.RecordFolder = edRecordFolder->text();
    return setup;
}

// The start folder comes from LoggerSetup::BrowseStart, given the current text and the base
// directory. Cancelling, or accepting with nothing selected, leaves the folder text unchanged.
void TdlgSettings::edRecordFolderBrowse()
{
    QFileDialog browser(this, QStringLiteral("Pilih Folder"),
                        LoggerSetup::BrowseStart(edRecordFolder->text(), FAppConfig.BaseDir()));
    browser.setObjectName(QStringLiteral("cxShellBrowserDialog1"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (browser.exec() == QDialog::Accepted && !browser.selectedFiles().isEmpty())
        edRecordFolder->setText(browser.selectedFiles().constFirst());
}

// Position 0 opens the LAME dialog and position 1 the FDK AAC dialog; any other position opens
// nothing. Each dialog gets the logger's TStation itself, not the shown set-up, so what it edits
// does not wait for Save.
void TdlgSettings::btnEncoderSettingsClick()
{
    TStation &station = FSettings.station(FIndex);
    if (edEncoder->currentIndex() == 0) {
        TdlgLAMESettings dialog(FAppConfig, station, this);
        dialog.exec();
    } else if (edEncoder->currentIndex() == 1) {
        TdlgFDKAACSettings dialog(station, this);
        dialog.exec();
    }
}

// Clicks before ready() do nothing. A non-empty problem text is shown in an information box and
// the dialog stays open. A failed write shows an error naming the logger and returns before
// anything is queued or published. publish may be empty, in which case it is skipped.
void TdlgSettings::btnSaveClick()
{
    if (!ready())
        return;
    const LoggerSetup shown = shownSetup();
    const QString problems = shown.Problems(FIndex, FSettings);
    if (!problems.isEmpty()) {
        FAppConfig.Information(problems);
        return;
    }
    try {
        shown.Store(FIndex, FSettings, SettingsStore(FAppConfig.ConfigFile()));
    } catch (const IniWriteError &e) {
        FAppConfig.Error(QStringLiteral("Setting Logger %1 tidak tersimpan.\r\n%2")
                             .arg(FIndex)
                             .arg(QString::fromUtf8(e.what())));
        return;
    }
    // The row follows when the server answers; an outage holds it, not the operator.
    FRecordingLog.StoreIdentity(FIndex, shown.TypeId, shown.RegionId);
    if (FPublish)
        FPublish();
    accept();
}
