#include "ElidedLabel.h"

#include <QFontMetrics>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    refresh();
}

QString ElidedLabel::elideAtWord(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    QString cut = text;
    while (!cut.isEmpty()) {
        const int space = int(cut.lastIndexOf(QLatin1Char(' ')));
        cut = space > 0 ? cut.left(space).trimmed() : QString();
        if (metrics.horizontalAdvance(cut + ellipsis) <= width)
            return cut + ellipsis;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    setText(elideAtWord(m_fullText, fontMetrics(), contentsRect().width()));
}
