#pragma once

#include <QString>

#include <functional>

class QWidget;

// The window shown while the program is busy. The application services drive it;
// the user-interface layer provides it.
class ProgressWindow
{
public:
    using CancelHandler = std::function<void(bool *stop)>;

    virtual ~ProgressWindow() = default;

    virtual void setOwnerForm(QWidget *owner) = 0;
    virtual void setMsg(const QString &msg) = 0;
    virtual void setPosition(int position) = 0;
    virtual void setOnCancel(CancelHandler handler) = 0;
    // Shows the window modeless and returns at once.
    virtual void execute(int maxValue, const QString &msg, bool canceled, bool cancelAsk, bool progress) = 0;
    virtual void closeWindow() = 0;
};
