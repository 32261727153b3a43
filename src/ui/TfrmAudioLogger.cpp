/*
 * Builds the main window's fixed-geometry layout and turns the state the program pushes in into
 * what each logger panel shows. Setters such as ShowLoggerState, ShowLoggerAlerts and
 * ShowLoggerInfo update a LoggerPanel record and its widgets; alert flags and loudness are only
 * stored and take effect at the next ShowLoggerState. A status label's colour lives in its palette
 * and is read back to decide blinking and recovery from a failure. Start-up and shutdown go
 * through posted custom events: the first show posts MSG_STARTUP, and each refused close posts
 * MSG_SHUTDOWN until allowClose lets the next close through. The meter and blink timers follow the
 * native window's exposure, watched through an event filter.
 */
#include "TfrmAudioLogger.h"

#include "app/WindowMessages.h"
#include "recording/AudioUtils.h"
#include "ui/ClickableImage.h"
#include "ui/ElidedLabel.h"
#include "ui/ImageList.h"
#include "ui/LevelBar.h"
#include "ui/PaintNow.h"
#include "ui/StatusLabel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMessageBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

namespace {

const QColor StatusIdleColour(0x33, 0x33, 0x33);
// The blink colour alternates with the idle grey, and the code tells a lit blink apart from other
// states by comparing against this exact colour.
const QColor StatusBlinkColour(255, 0, 0);
// Steady, and unlike the red of a blinking recording: a logger that should record and cannot.
const QColor StatusFailColour(200, 90, 0);
// Silence: neither the grey nor the red of a recording, nor a failure's orange.
const QColor StatusSilentColour(110, 60, 200);
const QColor InfoColours[LoggerCount] = {QColor(0, 255, 255), QColor(0, 255, 0), QColor(255, 255, 0),
                                         QColor(255, 0, 0)};

QFont tahomaPoints(int pointSize, bool bold = false)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

// The ellipsis is always appended, even when the text is 20 characters or shorter: "abc" becomes
// "abc...".
QString first20(const QString &text)
{
    return text.left(20) + QStringLiteral("...");
}

QString deviceText(const TStation &s)
{
    // The two-string arg fills %2 and %3 at once; device 2 named "X" with input "Line" at 44100
    // gives "2 : X/Line : 44100Hz," followed by the channels text.
    return QStringLiteral("%1 : %2/%3 : %4Hz,%5")
        .arg(s.RecordDeviceID)
        .arg(s.RecordDeviceName, s.RecordInputName)
        .arg(s.RecordFreq)
        .arg(AudioUtils::ChannelsText(s.RecordChannels));
}

QString encoderText(const TStation &s)
{
    return QStringLiteral("%1 : %2 Kbps").arg(AudioUtils::EncoderTitle(s.Encoder)).arg(s.Bitrate);
}

} // namespace

TfrmAudioLogger::TfrmAudioLogger(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    buildLayout();
    FMeterTimer.setInterval(MeterIntervalMs);
    // A precise timer keeps the 45 ms ticks close to their period, since each tick is a level
    // reading.
    FMeterTimer.setTimerType(Qt::PreciseTimer);
    connect(&FMeterTimer, &QTimer::timeout, this, &TfrmAudioLogger::meterTick);
    FBlinkTimer.setInterval(1000);
    connect(&FBlinkTimer, &QTimer::timeout, this, &TfrmAudioLogger::toggleBlinks);
    // FExposed starts true, so both timers run from construction; they stop only once the event
    // filter sees the native window become unexposed.
    runTimers(FExposed);
}

TfrmAudioLogger::~TfrmAudioLogger() = default;

void TfrmAudioLogger::runTimers(bool on)
{
    if (on) {
        FMeterTimer.start();
        FBlinkTimer.start();
    } else {
        FMeterTimer.stop();
        FBlinkTimer.stop();
    }
}

void TfrmAudioLogger::buildLayout()
{
    setObjectName(QStringLiteral("frmAudioLogger"));
    setWindowTitle(QStringLiteral("ORX Audio Logger"));
    // Every child is placed with absolute geometry, so any widget added must fit inside this 720
    // by 714 area.
    setFixedSize(720, 714);
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(19);
    setFont(windowFont);

    for (int n = 1; n <= LoggerCount; ++n)
        buildLoggerPanel(n, this);

    cxGroupBox6 = new QGroupBox(this);
    cxGroupBox6->setObjectName(QStringLiteral("cxGroupBox6"));
    // The log box starts where the logger panels end: each panel is 145 high at 145 times (n - 1),
    // so logger 4 spans 435 to 580.
    cxGroupBox6->setGeometry(0, 580, 720, 78);
    cxMemo1 = new QPlainTextEdit(cxGroupBox6);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setGeometry(cxGroupBox6->rect());
    cxMemo1->setReadOnly(true);
    cxMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    cxMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemo1->setFont(tahomaPoints(8));
    cxMemo1->setToolTip(QStringLiteral("Logs aktifitas sistem."));
    btnLogsClear = new QPushButton(QStringLiteral("Clear Log"), cxGroupBox6);
    btnLogsClear->setObjectName(QStringLiteral("btnLogsClear"));
    btnLogsClear->setGeometry(624, 53, 67, 25);
    btnLogsClear->setFont(tahomaPoints(8));
    btnLogsClear->setToolTip(QStringLiteral("Hapus log aktifitas sistem."));
    connect(btnLogsClear, &QPushButton::clicked, this, &TfrmAudioLogger::clearLogClicked);

    cxGroupBox5 = new QGroupBox(this);
    cxGroupBox5->setObjectName(QStringLiteral("cxGroupBox5"));
    cxGroupBox5->setGeometry(0, 658, 720, 56);
    // Each bar button shares the parent, the 24 by 24 icon size and a tooltip; only the name,
    // caption, image and position differ.
    const auto barButton = [this](const char *name, const QString &caption, int image, const QString &hint,
                                  QRect geometry) {
        auto *b = new QPushButton(ImageList::icon(image), caption, cxGroupBox5);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setIconSize(QSize(24, 24));
        b->setToolTip(hint);
        return b;
    };
    btnSchedules = barButton("btnSchedules", QStringLiteral("Schedules"), ImageList::Clock,
                             QStringLiteral("Buka dialog Schedule logger."), QRect(3, 6, 153, 45));
    btnPreferences = barButton("btnPreferences", QStringLiteral("Preferensi"), ImageList::Settings,
                               QStringLiteral("Buka jendela Setting logger."), QRect(469, 6, 130, 45));
    btnInfo = barButton("btnInfo", QStringLiteral("Info"), ImageList::Info, QStringLiteral("Info software logger."),
                        QRect(610, 6, 101, 45));
    connect(btnSchedules, &QPushButton::clicked, this, &TfrmAudioLogger::schedulesClicked);
    connect(btnPreferences, &QPushButton::clicked, this, &TfrmAudioLogger::preferencesClicked);
    connect(btnInfo, &QPushButton::clicked, this, &TfrmAudioLogger::infoClicked);

    // The panels take the keyboard in the order 1, 2, 4, 3.
    QWidget *order[] = {panel(1).startButton, panel(2).startButton, panel(4).startButton, panel(3).startButton,
                        cxMemo1, btnLogsClear, btnSchedules, btnPreferences, btnInfo};
    // Each consecutive pair is chained, so the order list alone defines the whole tab sequence.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TfrmAudioLogger::buildLoggerPanel(int n, QWidget *parent)
{
    LoggerPanel &p = panel(n);
    p.group = new QGroupBox(QStringLiteral("Logger %1").arg(n), parent);
    p.group->setObjectName(QStringLiteral("cxGroupBox%1").arg(n));
    p.group->setGeometry(0, 145 * (n - 1), 720, 145);

    p.image = new ClickableImage(p.group);
    p.image->setObjectName(QStringLiteral("Image%1").arg(n));
    p.image->setGeometry(12, 32, 115, 98);
    p.image->setToolTip(QStringLiteral("Klik disini untuk pilih identitas Station Daerah."));
    p.image->setProperty("Tag", n);
    // Capturing n gives each panel's picture and button a click that reports its own logger
    // number.
    connect(p.image, &ClickableImage::clicked, this, [this, n] { emit loggerSettingsClicked(n); });

    p.startButton = new QPushButton(ImageList::icon(ImageList::Record), QStringLiteral("START"), p.group);
    p.startButton->setObjectName(QStringLiteral("btnRecordStart%1").arg(n));
    p.startButton->setGeometry(139, 32, 149, 69);
    p.startButton->setIconSize(QSize(24, 24));
    p.startButton->setToolTip(QStringLiteral("Start/Stop logger."));
    p.startButton->setProperty("Tag", n);
    // ImageIndex is kept in step with the icon; ShowLoggerState updates both together.
    p.startButton->setProperty("ImageIndex", int(ImageList::Record));
    connect(p.startButton, &QPushButton::clicked, this, [this, n] { emit startStopClicked(n); });

    p.status = new StatusLabel(QStringLiteral("TDK AKTIF"), p.group);
    p.status->setObjectName(QStringLiteral("lblRecordStatus%1").arg(n));
    p.status->setGeometry(139, 107, 149, 23);
    p.status->setAlignment(Qt::AlignCenter);
    p.status->setFont(tahomaPoints(11, true));
    p.status->setAutoFillBackground(true);
    setStatusColour(n, StatusIdleColour);

    const int barWidth = n == 4 ? 399 : 400;
    p.left = new LevelBar(p.group);
    // Each logger has a pair of bars numbered 2n - 1 and 2n: logger 3 gets VrLevelBar5 and
    // VrLevelBar6.
    p.left->setObjectName(QStringLiteral("VrLevelBar%1").arg(2 * n - 1));
    p.left->setGeometry(304, 32, barWidth, 22);
    p.right = new LevelBar(p.group);
    p.right->setObjectName(QStringLiteral("VrLevelBar%1").arg(2 * n));
    p.right->setGeometry(304, 58, barWidth, 22);
    for (LevelBar *bar : {p.left, p.right}) {
        bar->setMaxValue(32768);
        bar->setDecay(0.2);
    }

    p.info = new ElidedLabel(p.group);
    p.info->setObjectName(QStringLiteral("lblRecordInfo%1").arg(n));
    p.info->setGeometry(304, 109, n == 1 ? 397 : 609, 17);
    p.info->setFont(tahomaPoints(11, true));
    p.info->setProperty("Tag", n);
    QPalette infoPalette = p.info->palette();
    infoPalette.setColor(QPalette::WindowText, InfoColours[n - 1]);
    p.info->setPalette(infoPalette);
    p.infoCaption = QStringLiteral("Device : -  >>  Encoder : -");
    p.info->setFullText(p.infoCaption);
}

QString TfrmAudioLogger::loggerInfoCaption(const TStation &s)
{
    // Each part is cut to 20 characters plus "...", so the caption is at most 23 + 4 + 23 = 50
    // characters.
    return QStringLiteral("%1 >> %2").arg(first20(deviceText(s)), first20(encoderText(s)));
}

QString TfrmAudioLogger::loggerInfoHint(const TStation &s)
{
    // The hint carries both texts uncut, one per line.
    return QStringLiteral("Device : %1\r\nEncoder : %2").arg(deviceText(s), encoderText(s));
}

void TfrmAudioLogger::ShowLoggerInfo(int n, const TStation &s)
{
    LoggerPanel &p = panel(n);
    // An inactive station loses its caption and hint, and its bars are set to zero so they do not
    // keep the last levels they showed.
    if (!s.Active) {
        p.infoCaption.clear();
        p.info->setToolTip(QString());
        p.left->setPosition(0);
        p.right->setPosition(0);
    } else {
        p.infoCaption = loggerInfoCaption(s);
        p.info->setToolTip(loggerInfoHint(s));
    }
    showInfoLine(n);
}

void TfrmAudioLogger::showInfoLine(int n)
{
    const LoggerPanel &p = panel(n);
    // A disk warning is shown only beside a caption: a logger with an empty caption shows an empty
    // line even when a warning is held. A warning "Disk" with caption "C" gives "Disk  |  C".
    if (p.diskWarning.isEmpty() || p.infoCaption.isEmpty())
        p.info->setFullText(p.infoCaption);
    else
        p.info->setFullText(p.diskWarning + QStringLiteral("  |  ") + p.infoCaption);
}

void TfrmAudioLogger::ShowLoggerAlerts(int n, bool silent, bool notRecording, const QString &diskWarning)
{
    LoggerPanel &p = panel(n);
    p.silent = silent;
    p.notRecording = notRecording;
    // Only a changed warning redraws the info line; the silent and not-recording flags wait for
    // the next ShowLoggerState.
    if (diskWarning != p.diskWarning) {
        p.diskWarning = diskWarning;
        showInfoLine(n);
    }
}

void TfrmAudioLogger::ShowLoggerLoud(int n, bool loud)
{
    panel(n).loud = loud;
}

void TfrmAudioLogger::ShowLoggerState(int n, LoggerState state, bool stopOffered)
{
    LoggerPanel &p = panel(n);
    // A click always does what the button shows.
    const bool stop = stopOffered || state == LoggerState::Encoding;
    // Silence counts only while encoding, and the not-recording alert only while capturing, so a
    // stale flag cannot colour a logger in another state.
    const bool silent = p.silent && state == LoggerState::Encoding;
    const bool notRecording = p.notRecording && state == LoggerState::Capturing;
    const bool failing = state == LoggerState::EncoderFailed || state == LoggerState::SourceLost || notRecording;
    // The colour currently shown is read back from the palette to decide whether a failure or
    // silence colour must be cleared.
    const QColor shown = p.status->palette().color(QPalette::Window);
    // Failure orange wins over silence purple; otherwise grey or blink red are left alone, but a
    // leftover orange or purple returns to grey. A logger going from SourceLost to Encoding
    // without silence turns from orange to grey.
    if (failing)
        setStatusColour(n, StatusFailColour);
    else if (silent)
        setStatusColour(n, StatusSilentColour);
    else if (shown == StatusFailColour || shown == StatusSilentColour)
        setStatusColour(n, StatusIdleColour);
    // An idle logger returns before the icon and caption are touched, so the disabled button keeps
    // whatever it last showed.
    if (state == LoggerState::Idle) {
        p.startButton->setEnabled(false);
        p.status->setText(QStringLiteral("TDK AKTIF"));
        return;
    }
    // Without stopOffered, only a capturing logger can be started: EncoderFailed or SourceLost
    // then leave the button disabled.
    p.startButton->setEnabled(stop || state == LoggerState::Capturing);
    const int image = stop ? ImageList::Stop : ImageList::Record;
    p.startButton->setIcon(ImageList::icon(image));
    p.startButton->setProperty("ImageIndex", image);
    p.startButton->setText(stop ? QStringLiteral("STOP") : QStringLiteral("START"));
    switch (state) {
    case LoggerState::Encoding:
        // SENYAP takes precedence over KERAS, which takes precedence over AKTIF.
        p.status->setText(silent ? QStringLiteral("SENYAP") : p.loud ? QStringLiteral("KERAS") : QStringLiteral("AKTIF"));
        break;
    case LoggerState::EncoderFailed:
        p.status->setText(QStringLiteral("ENCODER GAGAL"));
        break;
    case LoggerState::SourceLost:
        p.status->setText(QStringLiteral("SUMBER HILANG"));
        break;
    default:
        // This branch covers Capturing and any other state not named above; TDK MEREKAM appears
        // only for a capture with the not-recording alert.
        p.status->setText(notRecording ? QStringLiteral("TDK MEREKAM") : QStringLiteral("TDK AKTIF"));
        break;
    }
}

void TfrmAudioLogger::activateFromOtherInstance()
{
    // A minimised window is restored first, since raising and activating alone would leave it
    // minimised.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

bool TfrmAudioLogger::event(QEvent *e)
{
    switch (static_cast<int>(e->type())) {
    case MSG_STARTUP:
        // The operator sees the window before the database and the sound cards are reached.
        PaintNow::paint(*this);
        emit startupRequested();
        // Returning true consumes the custom event so it never reaches QWidget::event.
        return true;
    case MSG_SHUTDOWN:
        if (FCanClose)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        else
            emit shutdownRequested();
        return true;
    default:
        return QWidget::event(e);
    }
}

bool TfrmAudioLogger::eventFilter(QObject *watched, QEvent *e)
{
    // Only the native window knows when the server stops showing it.
    if (watched == windowHandle() && e->type() == QEvent::Expose && windowHandle()->isExposed() != FExposed) {
        FExposed = windowHandle()->isExposed();
        runTimers(FExposed);
        emit exposedChanged(FExposed);
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmAudioLogger::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    windowHandle()->installEventFilter(this); // once: a filter installed again only moves
    // FormShow
    if (FTag != 0)
        return;
    FTag = 1;
    btnInfo->setFocus();
    // Posted rather than emitted here so the show finishes first; the event handler then paints
    // and starts up.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MSG_STARTUP)));
}

void TfrmAudioLogger::closeEvent(QCloseEvent *e)
{
    // FormCloseQuery: every close waits for the shutdown sequence.
    if (FCanClose) {
        // Until allowClose is called, each close is refused and turned into MSG_SHUTDOWN, which
        // asks for the shutdown sequence.
        e->accept();
        return;
    }
    e->ignore();
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MSG_SHUTDOWN)));
}

void TfrmAudioLogger::showDatabaseError(const QString &message)
{
    // Repeated failures do not stack boxes: the connection counts one as open
    // until it is closed. Modeless, so START, STOP and the window's close go
    // on working while nobody answers it.
    auto *box = new QMessageBox(QMessageBox::Critical, windowTitle(), message, QMessageBox::Close, this);
    // The box deletes itself when closed, so each failure shown costs no lasting memory; finished
    // tells the program it was answered.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    connect(box, &QMessageBox::finished, this, &TfrmAudioLogger::databaseErrorClosed);
    box->show();
}

void TfrmAudioLogger::ShowStationIdentity(int n, const QString &stationName, const QString &logoFile)
{
    LoggerPanel &p = panel(n);
    p.group->setTitle(stationName);
    const QPixmap logo(logoFile);
    // A file that cannot be read gives a null pixmap, which is skipped so the picture stays as it
    // was.
    if (!logo.isNull())
        p.image->setPixmap(logo);
}

void TfrmAudioLogger::setScheduleCaption(const QString &caption)
{
    // The button was sized for a slimmer skin: the longer caption steps the
    // window's font down until it fits beside the picture, rather than being cut.
    QFont f = font();
    // With the bar's 153-pixel button and 24-pixel icon, the caption has 153 - 24 - 20 = 109
    // pixels.
    const int room = btnSchedules->width() - btnSchedules->iconSize().width() - 20;
    // This relies on the window font being set in pixels, as buildLayout does; the font starts at
    // 19 pixels and never goes below 12, so a very long caption can still be cut.
    while (f.pixelSize() > 12 && QFontMetrics(f).horizontalAdvance(caption) > room)
        f.setPixelSize(f.pixelSize() - 1);
    btnSchedules->setFont(f);
    btnSchedules->setText(caption);
}

void TfrmAudioLogger::SetStartButtonEnabled(int n, bool enabled)
{
    panel(n).startButton->setEnabled(enabled);
}

void TfrmAudioLogger::setStatusColour(int n, const QColor &colour)
{
    QLabel *status = panel(n).status;
    QPalette p = status->palette();
    p.setColor(QPalette::Window, colour);
    status->setPalette(p);
}

void TfrmAudioLogger::setBlinking(int n, bool on)
{
    panel(n).blinking = on;
    // One that stops blinking must not stay lit like one that records.
    if (!on && panel(n).status->palette().color(QPalette::Window) == StatusBlinkColour)
        setStatusColour(n, StatusIdleColour);
}

void TfrmAudioLogger::toggleBlinks()
{
    for (int n = 1; n <= LoggerCount; ++n) {
        if (!panel(n).blinking)
            continue;
        // Each tick turns the blink red to grey and any other colour to red; with the 1000 ms
        // interval a full on-off cycle takes two seconds.
        const bool red = panel(n).status->palette().color(QPalette::Window) == StatusBlinkColour;
        setStatusColour(n, red ? StatusIdleColour : StatusBlinkColour);
    }
}

void TfrmAudioLogger::SetLevels(int n, int left, int right)
{
    panel(n).left->setPosition(left);
    panel(n).right->setPosition(right);
}

void TfrmAudioLogger::setLogLines(const QStringList &lines)
{
    // An empty list clears the box rather than setting empty text; otherwise the lines are joined
    // with newlines in the order given.
    if (lines.isEmpty())
        cxMemo1->clear();
    else
        cxMemo1->setPlainText(lines.join(QLatin1Char('\n')));
}
