#include "ElidedLabel.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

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

QString ElidedLabel::elideToLines(const QString &text, const QFontMetrics &metrics, int width, int lines)
{
    QStringList wrapped;
    QString rest = text.simplified();
    while (wrapped.size() + 1 < lines && metrics.horizontalAdvance(rest) > width) {
        // The longest run of whole words that fits; a single long word is cut.
        const QStringList words = rest.split(QLatin1Char(' '));
        QString line = words.first();
        int used = 1;
        while (used < words.size() && metrics.horizontalAdvance(line + QLatin1Char(' ') + words.at(used)) <= width)
            line += QLatin1Char(' ') + words.at(used++);
        if (metrics.horizontalAdvance(line) > width)
            line = metrics.elidedText(line, Qt::ElideRight, width);
        wrapped << line;
        rest = words.mid(used).join(QLatin1Char(' '));
    }
    if (!rest.isEmpty() || wrapped.isEmpty())
        wrapped << elideAtWord(rest, metrics, width);
    return wrapped.join(QLatin1Char('\n'));
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    const QFontMetrics metrics = fontMetrics();
    int width = contentsRect().width();
    // Placed wider than its parent, it shows only the part inside: the cut
    // must fall there, or the text would end clipped without its mark.
    if (const QWidget *parent = parentWidget()) {
        const int hidden = geometry().width() - geometry().intersected(parent->contentsRect()).width();
        width = std::max(0, width - hidden);
    }
    if (!wordWrap()) {
        setText(elideAtWord(m_fullText, metrics, width));
        return;
    }
    // The label's own wrapping would cut the last line without a mark.
    const int lines = std::max(1, contentsRect().height() / metrics.lineSpacing());
    setText(elideToLines(m_fullText, metrics, width, lines));
}
