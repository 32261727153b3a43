#pragma once

#include <QDebug>
#include <QWidget>

// A widget of `window` by its object name; warns when there is none, so a
// failing check says which name was missing.
template <typename T>
T *child(QWidget &window, const QString &name)
{
    T *w = window.findChild<T *>(name);
    if (!w)
        qWarning() << "no widget" << name;
    return w;
}
