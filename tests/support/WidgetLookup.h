#pragma once

#include <QDebug>
#include <QLabel>
#include <QTextDocument>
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

// What a label shows, as plain text, whether it was given plain or rich text.
inline QString shownText(const QLabel *label)
{
    if (label->textFormat() != Qt::RichText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}
