#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers each message box that opens while it lives with the box's first
// button, and keeps the boxes' texts.
struct BoxAnswerer
{
    QStringList texts;
    QTimer timer;

    BoxAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->buttons().constFirst()->click();
            }
        });
        timer.start(20);
    }
};
