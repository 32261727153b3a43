#pragma once

#include <QDialog>

#include <functional>

class QHBoxLayout;
class QPushButton;

// A modal dialog that loads its controls after it is first shown: the show
// sets `Tag` to 1 and posts the start-up message to the dialog itself, whose
// handler calls Load() and sets `Tag` to 2. Change handlers wait for ready().
// Bold Tahoma, centred on the screen.
class DeferredInitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DeferredInitDialog(QWidget *owner);

    bool ready() const { return FTag == 2; }

    // The dialogs' font at a pixel size.
    static QFont tahoma(int pixels);

protected:
    virtual void Load() = 0;
    // Fixes the size and centres the dialog on the screen.
    void placeFixed(int width, int height);
    // The Save and Cancel pair, right-aligned, each `size`: Save calls `save`,
    // Cancel closes the dialog storing nothing.
    QHBoxLayout *saveCancelRow(QSize size, const std::function<void()> &save);

    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    int FTag = 0;
};
