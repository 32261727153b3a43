#pragma once

#include "ui/ProgressWindow.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// A small topmost window with a message, an optional bar and an optional Cancel
// button, shown while the main thread works. It disables its owner while it is
// up and stays at least 800 ms, so a short busy period does not just flicker.
class TfrmProgress : public QWidget, public ProgressWindow
{
    Q_OBJECT
public:
    static constexpr int WaitTickMs = 800;

    TfrmProgress();
    ~TfrmProgress() override;

    void setOwnerForm(QWidget *owner) override;
    void setMsg(const QString &msg) override;
    void setPosition(int position) override;
    void setOnCancel(CancelHandler handler) override { FOnCancel = std::move(handler); }
    void execute(int maxValue, const QString &msg, bool canceled, bool cancelAsk, bool progress) override;
    void closeWindow() override { close(); }

    void setShowProgress(bool show);
    void setTerminated(bool terminated);
    bool Terminated() const { return FTerminated; }
    void setCancelAsk(bool ask) { FCancelAsk = ask; }
    int Position() const { return FPosition; }
    QString Msg() const { return FMsg; }
    void Reset() { setPosition(0); }
    void Tick();

    // Asks before cancelling; the handler decides whether the work stops.
    void btnCancelClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> FOwnerForm;
    bool FTerminated = false;
    int FPosition = 0;
    QString FMsg;
    bool FCancelAsk = true;
    QElapsedTimer FTickCount;
    CancelHandler FOnCancel;
    QPoint FDragOffset;

    QLabel *lblMessage;
    QProgressBar *ProgressBar1;
    QPushButton *btnCancel;
};
