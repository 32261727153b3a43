/*
 * Builds the encoder dialogs' common frame, with a painted picture, a grid of captioned lists and
 * the Save/Cancel row. Subclasses fill the grid through addList, one row per call, and implement
 * btnSaveClick and Load. A click on Save before the deferred load has finished does nothing.
 */
#include "EncoderSettingsDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QVBoxLayout>

EncoderSettingsDialog::EncoderSettingsDialog(const QString &caption, QWidget *owner)
    : DeferredInitDialog(owner)
{
    setWindowTitle(caption);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(72, 72);
    Image1->setAlignment(Qt::AlignCenter);
    // The picture is drawn at the label's fixed 72 × 72 size, so it is never scaled.
    Image1->setPixmap(Picture(Image1->size()));

    FLists = new QGridLayout;
    FLists->setHorizontalSpacing(8);
    FLists->setVerticalSpacing(8);
    // Only the list column stretches, so the captions keep their own width and the lists take the
    // rest.
    FLists->setColumnStretch(1, 1);

    QHBoxLayout *buttons = saveCancelRow(QSize(75, 25), [this] {
        if (ready())
            btnSaveClick();
    });

    auto *body = new QHBoxLayout;
    body->addWidget(Image1, 0, Qt::AlignTop);
    body->addSpacing(8);
    body->addLayout(FLists, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    // The stretch holds the buttons at the bottom however few lists there are.
    layout->addStretch();
    layout->addLayout(buttons);

    // Keyboard focus starts on Cancel rather than Save.
    btnCancel->setFocus();
}

QPixmap EncoderSettingsDialog::Picture(QSize size)
{
    // A row of level bars, as the loggers' meters show them.
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QList<double> levels = {0.35, 0.6, 0.9, 0.7, 0.45, 0.8, 0.55};
    // With 7 levels on a 72-pixel width, each bar gets about 10.3 pixels; it is drawn 2 pixels
    // narrower and starts 1 pixel in, which leaves a gap between neighbours.
    const double step = double(size.width()) / double(levels.size());
    for (int i = 0; i < levels.size(); ++i) {
        const double height = levels.at(i) * size.height();
        // Bars above 0.75 (here 0.9 and 0.8) are yellow and the rest green. Heights are measured
        // up from the bottom edge: 0.35 gives 25.2 pixels.
        p.setBrush(levels.at(i) > 0.75 ? QColor(230, 180, 0) : QColor(0, 170, 90));
        p.drawRoundedRect(QRectF(i * step + 1, size.height() - height, step - 2, height), 2, 2);
    }
    return picture;
}

QLabel *EncoderSettingsDialog::addList(const QString &label, QWidget *list)
{
    // FRows counts the lists added, so each new list takes the next grid row.
    const int row = FRows++;
    auto *caption = new QLabel(label, this);
    // The caption's mnemonic moves focus to its list.
    caption->setBuddy(list);
    FLists->addWidget(caption, row, 0);
    FLists->addWidget(list, row, 1);
    return caption;
}
