/*
 * Paints the label text itself from a cached QStaticText instead of through QLabel. The text is
 * laid out again only when it differs from the cached text or when a font change has cleared
 * m_laidOut.
 */
#include "StatusLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

StatusLabel::StatusLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    m_layout.setTextFormat(Qt::PlainText);
}

void StatusLabel::paintEvent(QPaintEvent *)
{
    // Comparing the text on every paint catches setText without hooking it.
    if (!m_laidOut || m_layout.text() != text()) {
        m_layout.setText(text());
        m_layout.prepare(QTransform(), font());
        m_laidOut = true;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect place =
        QStyle::alignedRect(layoutDirection(), alignment(), m_layout.size().toSize(), contentsRect());
    painter.drawStaticText(place.topLeft(), m_layout);
}

void StatusLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_laidOut = false;
    // The base handler still runs, so QLabel's own response to the change is kept.
    QLabel::changeEvent(event);
}
