/*
 * Supplies the font, placement and Save/Cancel row that the modal dialogs share, and defers each
 * dialog's Load until after it is first shown. showEvent and event() pass control through FTag and
 * a message the dialog posts to itself. Subclasses call placeFixed and saveCancelRow while
 * building their controls, and implement Load.
 */
#include "DeferredInitDialog.h"

#include "app/WindowMessages.h"
#include "ui/DialogLook.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>

DeferredInitDialog::DeferredInitDialog(QWidget *owner)
    : QDialog(owner)
{
    setFont(tahoma(12));
}

QFont DeferredInitDialog::tahoma(int pixels)
{
    // Bold, unlike the help labels, which are not.
    return DialogLook::tahoma(pixels, true);
}

void DeferredInitDialog::placeFixed(int width, int height)
{
    setFixedSize(width, height);
    DialogLook::centreOnScreen(*this);
}

QHBoxLayout *DeferredInitDialog::saveCancelRow(QSize size, const std::function<void()> &save)
{
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Both buttons get the same fixed size, so the pair lines up whatever the captions' widths.
    for (QPushButton *button : {btnSave, btnCancel})
        button->setFixedSize(size);
    connect(btnSave, &QPushButton::clicked, this, save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnSave);
    row->addWidget(btnCancel);
    return row;
}

bool DeferredInitDialog::event(QEvent *e)
{
    // The message is posted, so it is handled only after showEvent has returned and the event loop
    // has run; returning true keeps QDialog from seeing it.
    if (int(e->type()) == MSG_STARTUP) {
        Load();
        FTag = 2;
        return true;
    }
    return QDialog::event(e);
}

void DeferredInitDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A nonzero FTag means a load is pending or done, so a later show posts nothing.
    if (FTag != 0)
        return;
    FTag = 1;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MSG_STARTUP)));
}
