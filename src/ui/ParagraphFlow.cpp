/*
 * Rejoins lines that a writer broke by hand. The text is split on newlines, and each line is
 * classified by classifyLine. The line is then either appended to the output or glued onto the
 * last output line. Three locals carry what the last appended line allows: whether anything may
 * still join it, whether it began a list item, and its indent.
 */
#include "ParagraphFlow.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

struct FlowLine
{
    QString text;
    qsizetype indent = 0;
    bool item = false;  // a list item's first line
    bool fixed = false; // blank, underline or laid out: nothing joins it
};

FlowLine classifyLine(const QString &raw)
{
    static const QRegularExpression underline(QStringLiteral("^\\s*(=+|-+)\\s*$"));
    static const QRegularExpression itemStart(QStringLiteral("^\\s*([-*]|\\d+\\.)\\s"));
    static const QRegularExpression laidOut(QStringLiteral("\\S {2,}\\S"));
    FlowLine line;
    line.text = raw;
    // Only spaces count toward the indent, so a line starting with a tab has indent 0.
    while (line.indent < raw.size() && raw.at(line.indent) == u' ')
        ++line.indent;
    const bool blank = raw.trimmed().isEmpty();
    line.item = !blank && itemStart.match(raw).hasMatch();
    // An underline needs at least three characters, so "==" is not fixed and can join a paragraph.
    // Lines that are list items are never tested as laid out, so "- a  b" stays joinable.
    line.fixed = blank || (raw.size() >= 3 && underline.match(raw).hasMatch())
        || (!line.item && laidOut.match(raw).hasMatch());
    return line;
}

} // namespace

QString ParagraphFlow::flow(const QString &text)
{
    QStringList out;
    // The line being built and what may still join it.
    bool open = false;
    bool openIsItem = false;
    qsizetype openIndent = 0;
    for (const QString &raw : text.split(u'\n')) {
        const FlowLine line = classifyLine(raw);
        // A list item "- foo" at indent 0 takes "  bar" at indent 2. A plain paragraph at indent 0
        // does not take "  bar", which starts a new output line instead.
        const bool continues = open && !line.fixed && !line.item
            && (openIsItem ? line.indent > openIndent : line.indent == openIndent);
        if (continues) {
            QString &joined = out.last();
            // Trailing spaces are dropped first so that exactly one space separates the joined
            // parts.
            while (joined.endsWith(u' '))
                joined.chop(1);
            joined += u' ' + line.text.trimmed();
            continue;
        }
        // Whitespace-only lines come out as empty lines. Any fixed line sets open to false, so
        // nothing joins the line after it.
        out.append(line.fixed && line.text.trimmed().isEmpty() ? QString() : line.text);
        open = !line.fixed;
        openIsItem = line.item;
        openIndent = line.indent;
    }
    return out.join(u'\n');
}
