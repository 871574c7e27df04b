/*
 * Fills a text view with the news file, either as rich text or as plain text. loadNews reads a
 * bounded number of bytes before it touches the document, then chooses the path by the first five
 * bytes. Rich text goes through readRtf into fillNewsDocument, which rebuilds the paragraphs and
 * runs with a cursor; plain text is decoded and inserted in one piece. Both paths empty the
 * document first and add the closing note when a bound cut something off.
 */
#include "net/NewsView.h"

#include "net/RtfReader.h"
#include "platform/TextCodec.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace kv {
namespace {

// Shown under news that a bound of the reader cut short.
const QString kTruncatedNote = QStringLiteral("(Новости показаны не полностью.)");

Qt::Alignment alignmentOf(RtfAlignment alignment)
{
    switch (alignment) {
    case RtfAlignment::Center:
        return Qt::AlignHCenter;
    case RtfAlignment::Right:
        return Qt::AlignRight;
    case RtfAlignment::Justify:
        return Qt::AlignJustify;
    case RtfAlignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

QColor colorOf(const RtfColor& color)
{
    return QColor(color.red, color.green, color.blue);
}

QTextCharFormat charFormatOf(const RtfCharFormat& format)
{
    QTextCharFormat result;
    if (!format.fontFamily.isEmpty())
        result.setFontFamilies({format.fontFamily});
    // Dividing by 2.0 keeps half sizes: 25 half-points give 12.5.
    result.setFontPointSize(format.halfPoints / 2.0);
    // Always set: the view's own font (bold) must not show through.
    result.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    result.setFontItalic(format.italic);
    result.setFontUnderline(format.underline);
    // Without a colour of its own the text keeps the one the view's palette gives.
    if (format.color)
        result.setForeground(colorOf(*format.color));
    if (format.background)
        result.setBackground(colorOf(*format.background));
    return result;
}

// Reads at most the reader's bound, and one byte more to know whether there was more.
QByteArray readNewsFile(const QString& path, bool& truncated)
{
    QByteArray bytes = readFileBytes(path, kMaxRtfInput + 1);
    // A file of exactly kMaxRtfInput bytes is whole; the extra byte is dropped again once it has
    // proved that there is more.
    truncated = bytes.size() > kMaxRtfInput;
    if (truncated)
        bytes.truncate(kMaxRtfInput);
    return bytes;
}

void startEmpty(QTextDocument& document)
{
    // Switched off before the filling, so that no undo history is kept of it; it stays off
    // afterwards.
    document.setUndoRedoEnabled(false);
    document.clear();
}

void appendTruncatedNote(QTextDocument& document)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // Empty formats keep the alignment and font of the last paragraph from carrying over to the
    // note.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(kTruncatedNote, QTextCharFormat());
}

} // namespace

void fillNewsDocument(QTextDocument& document, const RtfDocument& news)
{
    startEmpty(document);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    bool first = true;
    for (const RtfParagraph& paragraph : news.paragraphs) {
        QTextBlockFormat blockFormat;
        blockFormat.setAlignment(alignmentOf(paragraph.alignment));
        // front() needs at least one run, so an empty paragraph takes the default format.
        const QTextCharFormat firstFormat = paragraph.runs.empty()
                                                ? QTextCharFormat()
                                                : charFormatOf(paragraph.runs.front().format);
        // An emptied document still holds one block. The first paragraph takes it over, as
        // inserting another would leave a blank line at the top.
        if (first) {
            cursor.setBlockFormat(blockFormat);
            cursor.setBlockCharFormat(firstFormat);
            first = false;
        } else {
            cursor.insertBlock(blockFormat, firstFormat);
        }
        for (const RtfRun& run : paragraph.runs)
            cursor.insertText(run.text, charFormatOf(run.format));
    }
    cursor.endEditBlock();
    if (news.truncated)
        appendTruncatedNote(document);
}

void loadNews(QTextEdit& view, const QString& path)
{
    bool truncated = false;
    const QByteArray bytes = readNewsFile(path, truncated);
    QTextDocument& document = *view.document();
    if (bytes.startsWith("{\\rtf")) {
        RtfDocument news = readRtf(bytes);
        // Either cut counts: the one made while reading the file or the one the reader reports.
        news.truncated = news.truncated || truncated;
        fillNewsDocument(document, news);
    } else {
        // The same bound on what is shown as for rich text.
        QByteArrayView text(bytes);
        // Cut before decoding, which loses no half character, as Windows-1251 has one byte for
        // each.
        if (text.size() > kMaxRtfText) {
            text = text.first(kMaxRtfText);
            truncated = true;
        }
        startEmpty(document);
        // The document's default font is the view's: plain text takes no format of its own.
        QTextCursor(&document).insertText(splitLines(decodeText(text)).join(QLatin1Char('\n')),
                                          QTextCharFormat());
        if (truncated)
            appendTruncatedNote(document);
    }
    // Brings the view back to the top of the news.
    view.moveCursor(QTextCursor::Start);
}

} // namespace kv
