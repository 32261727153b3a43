#pragma once

#include "ui/DeferredInitDialog.h"

class QGridLayout;
class QLabel;
class QPushButton;

// The frame the encoder dialogs share: a picture on the left, labelled lists
// stacked on the right, Save and Cancel at the bottom right. Save calls
// btnSaveClick once the dialog is loaded; Cancel closes storing nothing.
class EncoderSettingsDialog : public DeferredInitDialog
{
    Q_OBJECT
public:
    EncoderSettingsDialog(const QString &caption, QWidget *owner);

protected:
    // Adds a list under the previous one; returns its label.
    QLabel *addList(const QString &label, QWidget *list);
    virtual void btnSaveClick() = 0;

private:
    static QPixmap Picture(QSize size);

    QGridLayout *FLists;
    int FRows = 0;
    QLabel *Image1;
};
