/*
 * Turns a text field into a shape: the rectangles it covers, its anchor and a function that draws
 * it later. textShape picks the printer font, then either sets a single line or splits block text
 * into paragraphs, wraps them and spreads the lines over the block. Widths include the font's
 * horizontal stretch, so wrapping, justification and drawLine agree on where a word ends.
 */
#include "TextShape.h"

#include "PrinterFont.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace platform::zpl::detail {

namespace {

struct Line
{
    QStringList words;
    bool endsParagraph = false;
};

// Splits one word that is wider than the line into pieces that fit.
QStringList breakWord(const QString& word, const PrinterFont& font, qreal room)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : word) {
        // A piece is closed only once it holds a character, so a character wider than the room
        // still gets a piece of its own. With 10-dot letters and room 25, ABCDE becomes AB, CD, E.
        if (!piece.isEmpty() && font.width(piece + c) > room) {
            pieces.append(piece);
            piece.clear();
        }
        piece += c;
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// Greedy wrapping; the first line of the field is full width, the others leave the
// hanging indent. A block of width 0 does not wrap.
QList<Line> wrap(const QStringList& paragraphs, const FieldBlock& block, const PrinterFont& font)
{
    QList<Line> lines;
    const qreal space = font.width(QStringLiteral(" "));
    for (const QString& paragraph : paragraphs) {
        Line line;
        qreal used = 0;
        // Worked out afresh at each call, because appending the first line changes it: width 300
        // with indent 40 gives 300, then 260.
        auto room = [&] { return block.width - (lines.isEmpty() ? 0 : block.hangingIndent); };
        QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < words.size(); ++i) {
            const qreal w = font.width(words[i]);
            // With 60 used, a 10-dot space and room 100, a 30-dot word fits exactly and stays; a
            // 31-dot one starts a new line.
            if (block.width > 0 && !line.words.isEmpty() && used + space + w > room()) {
                lines.append(line);
                line = Line();
                used = 0;
            }
            if (block.width > 0 && line.words.isEmpty() && w > room() && words[i].size() > 1) {
                const QStringList pieces = breakWord(words[i], font, std::max<qreal>(room(), 1));
                if (pieces.size() > 1) {
                    // The pieces replace the word in the list and the loop goes on through them,
                    // so the last one can share its line with the next word.
                    words.replace(i, pieces.first());
                    for (qsizetype k = 1; k < pieces.size(); ++k)
                        words.insert(i + k, pieces[k]);
                }
            }
            used += (line.words.isEmpty() ? 0 : space) + font.width(words[i]);
            line.words.append(words[i]);
        }
        // Also reached without words, so an empty paragraph leaves a blank line that takes its
        // place in the block.
        line.endsParagraph = true;
        lines.append(line);
    }
    return lines;
}

void drawLine(QPainter& p, const PrinterFont& font, qreal x, qreal baseline, const QString& text)
{
    p.save();
    // Moving before scaling keeps x and baseline in dots; the stretch then works from the text's
    // own origin.
    p.translate(x, baseline);
    if (font.scaleX != 1 || font.scaleY != 1)
        p.scale(font.scaleX, font.scaleY);
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

// Where a field's lines can put ink: its cells, and above the first line's cell what the
// face's ascent leaves room for (accents, round letters' overshoot), below the last line's
// its descent. The cells alone are what ^FO places.
QRectF inkRoom(const PrinterFont& font, qreal width, qreal height, qreal lastBaseline)
{
    const qreal top = std::min<qreal>(0, std::round(font.ascent - font.metrics.ascent() * font.scaleY));
    const qreal bottom = std::max(height, std::round(lastBaseline + font.metrics.descent() * font.scaleY));
    return QRectF(0, top, width, bottom - top);
}

FieldShape singleLine(const PrinterFont& font, const QString& text)
{
    FieldShape shape;
    shape.frame = QRectF(0, 0, std::ceil(font.width(text)), font.cellHeight);
    shape.bounds = inkRoom(font, shape.frame.width(), font.cellHeight, font.ascent);
    shape.anchor = QPointF(0, font.ascent);
    // Captured by value, since drawing happens after this function has returned.
    shape.paint = [font, text](QPainter& p, const QColor& ink) {
        p.setFont(font.font);
        p.setPen(ink);
        drawLine(p, font, 0, font.ascent, text);
    };
    return shape;
}

} // namespace

QStringList blockParagraphs(const QString& text)
{
    QStringList paragraphs{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair is consumed whole: two backslashes and an ampersand give a backslash and an
        // ampersand, not a break. A backslash before another character, or at the end, is kept.
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            if (text[i + 1] == QLatin1Char('&')) {
                paragraphs.append(QString());
                ++i;
                continue;
            }
            if (text[i + 1] == QLatin1Char('\\')) {
                paragraphs.last() += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        paragraphs.last() += text[i];
    }
    return paragraphs;
}

FieldShape textShape(const Field& field, const QString& text)
{
    const PrinterFont font = printerFont(field.font);
    if (!field.block.active)
        return singleLine(font, text);

    const FieldBlock& block = field.block;
    const QList<Line> lines = wrap(blockParagraphs(text), block, font);
    const qreal space = font.width(QStringLiteral(" "));
    const qreal pitch = font.cellHeight + block.lineSpacing;
    // Lines past the block's last one are printed over it, as the printer does.
    const int shown = int(std::min<qsizetype>(lines.size(), block.maxLines));

    qreal widest = 0;
    for (const Line& l : lines)
        widest = std::max(widest, font.width(l.words.join(QLatin1Char(' '))));
    const qreal width = block.width > 0 ? block.width : std::ceil(widest);

    FieldShape shape;
    // No spacing follows the last line: a cell of 20, spacing 5 and 3 lines give 20 + 2 * 25 = 70.
    shape.frame = QRectF(0, 0, width, font.cellHeight + (shown - 1) * pitch);
    shape.bounds = inkRoom(font, width, shape.frame.height(), (shown - 1) * pitch + font.ascent);
    shape.anchor = QPointF(0, (shown - 1) * pitch + font.ascent);
    shape.paint = [font, lines, block, width, space, pitch, shown](QPainter& p, const QColor& ink) {
        p.setFont(font.font);
        p.setPen(ink);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            // With 2 lines shown, the second line and those after it share the baseline one pitch
            // down.
            const qreal baseline = std::min<qsizetype>(i, shown - 1) * pitch + font.ascent;
            const qreal indent = i > 0 ? block.hangingIndent : 0;
            const QString joined = line.words.join(QLatin1Char(' '));
            const qreal used = font.width(joined);
            // Two words are needed because the gap is divided by their number less one: width 200
            // and three words totalling 150 give gaps of 25. A paragraph's last line is set from
            // the left instead.
            if (block.justification == 'J' && !line.endsParagraph && line.words.size() > 1) {
                qreal wordsWidth = 0;
                for (const QString& w : line.words)
                    wordsWidth += font.width(w);
                const qreal gap = (width - indent - wordsWidth) / (line.words.size() - 1);
                qreal x = indent;
                for (const QString& w : line.words) {
                    drawLine(p, font, x, baseline, w);
                    x += font.width(w) + std::max(gap, space);
                }
                continue;
            }
            qreal x = indent;
            if (block.justification == 'C')
                x = (width - used) / 2;
            else if (block.justification == 'R')
                x = width - used;
            drawLine(p, font, x, baseline, joined);
        }
    };
    return shape;
}

} // namespace platform::zpl::detail
