/*
 * A frameless, topmost tool window that shows a message, an optional progress bar and an optional
 * Cancel button while the caller keeps working on the same thread. execute prepares and shows it.
 * setPosition and Tick move the bar and pump pending events, which keeps the window painted and
 * lets Cancel be clicked between steps of the caller's work. setOwnerForm disables an owner until
 * the window is hidden or destroyed. Cancel goes through the installed handler, which receives a
 * pointer to FTerminated and decides whether the window closes. Every close waits until WaitTickMs
 * have passed since construction.
 */
#include "TfrmProgress.h"

#include "ui/DialogLook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>


TfrmProgress::TfrmProgress()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The timer starts here, not in execute, so closeEvent's minimum time counts from
    // construction.
    FTickCount.start();
    setObjectName(QStringLiteral("frmProgress"));
    // Showing the window does not take focus from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(334, 88);
    setFont(DialogLook::tahoma(11, false));

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(19, 8, 294, 20);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setFont(DialogLook::tahoma(11, true));
    lblMessage->setTextFormat(Qt::PlainText);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(19, 30, 294, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(96, 53, 75, 25);
    btnCancel->setFont(DialogLook::tahoma(11, true));
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);

    // The bar and FPosition start at 0. This call also raises the window and pumps events, before
    // the window is shown.
    setPosition(0);
    // The window is centred on the primary screen. Without a screen it keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TfrmProgress::~TfrmProgress()
{
    // FOwnerForm is a QPointer, so an owner deleted in the meantime reads as null and is skipped.
    if (FOwnerForm)
        FOwnerForm->setEnabled(true);
}

void TfrmProgress::setOwnerForm(QWidget *owner)
{
    // The owner stays disabled until hideEvent or the destructor enables it again.
    FOwnerForm = owner;
    if (owner)
        owner->setEnabled(false);
}

void TfrmProgress::setMsg(const QString &msg)
{
    FMsg = msg;
    // FMsg keeps the full text, while the label shows it cut with an ellipsis to the label's
    // width.
    lblMessage->setText(fontMetrics().elidedText(msg, Qt::ElideRight, lblMessage->width()));
    // The label is repainted at once because the caller may not return to the event loop soon.
    lblMessage->repaint();
}

void TfrmProgress::setPosition(int position)
{
    FPosition = position;
    ProgressBar1->setValue(position);
    raise();
    // Events run inside this call, so btnCancelClick and closeEvent can run re-entrantly from
    // here, in the middle of the caller's work.
    QCoreApplication::processEvents();
}

void TfrmProgress::setShowProgress(bool show)
{
    ProgressBar1->setVisible(show);
    // Without the bar, the label moves down to the bar's row (y 30) so the window is not empty in
    // the middle.
    lblMessage->move(19, show ? 8 : 30);
}

void TfrmProgress::setTerminated(bool terminated)
{
    FTerminated = terminated;
    if (terminated)
        close();
}

void TfrmProgress::Tick()
{
    // Tick stops at the maximum. With range 0..100, a position of 99 becomes 100, and at 100 it
    // stays. A maxValue of 0 means it never advances.
    if (FPosition >= ProgressBar1->minimum() && FPosition < ProgressBar1->maximum())
        setPosition(FPosition + 1);
}

void TfrmProgress::execute(int maxValue, const QString &msg, bool canceled, bool cancelAsk, bool progress)
{
    FTerminated = false;
    btnCancel->setVisible(canceled);
    FCancelAsk = cancelAsk;
    setShowProgress(progress);
    // The position goes back to 0 before the new maximum is set, so a reused window starts Tick
    // from 0.
    ProgressBar1->setMinimum(0);
    Reset();
    ProgressBar1->setMaximum(maxValue);
    setMsg(msg);
    // The window is shown and events are pumped so it appears before the caller goes on with its
    // work.
    show();
    QCoreApplication::processEvents();
}

void TfrmProgress::btnCancelClick()
{
    // Without asking, or without a handler, nothing is called. The window then closes only if
    // FTerminated was already true.
    if (FCancelAsk && FOnCancel) {
        QMessageBox box(QMessageBox::Question, QApplication::applicationName(), QStringLiteral("Cancel current process?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        if (box.exec() == QMessageBox::Yes)
            FOnCancel(&FTerminated);
    }
    if (FTerminated)
        close();
}

void TfrmProgress::closeEvent(QCloseEvent *event)
{
    // Closing is never refused, only delayed until the window has been seen.
    while (FTickCount.elapsed() < WaitTickMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    event->accept();
}

void TfrmProgress::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding, closing included, gives the owner back its input and focus. The destructor's
    // re-enable matters only for a window that was never hidden.
    if (FOwnerForm) {
        FOwnerForm->setEnabled(true);
        FOwnerForm->activateWindow();
    }
}

void TfrmProgress::mousePressEvent(QMouseEvent *event)
{
    // The offset is the cursor's distance from the window's corner. With the window at (100,100)
    // and a press at (130,110), it is (30,10). A drag to (230,210) then moves the window to
    // (200,200).
    FDragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TfrmProgress::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - FDragOffset);
}

void TfrmProgress::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A borderless window draws its own thin raised frame, as a dialog frame would look.
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}
