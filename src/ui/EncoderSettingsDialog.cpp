#include "EncoderSettingsDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

EncoderSettingsDialog::EncoderSettingsDialog(const QString &caption, QWidget *owner)
    : DeferredInitDialog(owner)
{
    setWindowTitle(caption);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(72, 72);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(48, 48));

    FLists = new QGridLayout;
    FLists->setHorizontalSpacing(8);
    FLists->setVerticalSpacing(8);
    FLists->setColumnStretch(1, 1);

    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *button : {btnSave, btnCancel})
        button->setFixedSize(75, 25);
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (ready())
            btnSaveClick();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *body = new QHBoxLayout;
    body->addWidget(Image1, 0, Qt::AlignTop);
    body->addSpacing(8);
    body->addLayout(FLists, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addStretch();
    layout->addLayout(buttons);

    btnCancel->setFocus();
}

QLabel *EncoderSettingsDialog::addList(const QString &label, QWidget *list)
{
    const int row = FRows++;
    auto *caption = new QLabel(label, this);
    caption->setBuddy(list);
    FLists->addWidget(caption, row, 0);
    FLists->addWidget(list, row, 1);
    return caption;
}
