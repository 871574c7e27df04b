#include "forms/NewsView.h"

#include "net/RtfReader.h"
#include "platform/TextCodec.h"

#include <QColor>
#include <QDateTime>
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
    result.setFontPointSize(format.halfPoints / 2.0);
    // Always set: the view's own font (bold) must not show through.
    result.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    result.setFontItalic(format.italic);
    result.setFontUnderline(format.underline);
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
    truncated = bytes.size() > kMaxRtfInput;
    if (truncated)
        bytes.truncate(kMaxRtfInput);
    return bytes;
}

// A blank Qt may end a line at; the no-break ones are not.
bool breakOpportunity(QChar c)
{
    return c.isSpace() && c != QChar::Nbsp && c != QChar(0x202F) && c != QChar(0x2007);
}

// Inserts text at the cursor; a stretch without a break opportunity longer than
// kMaxNewsUnbrokenRun goes on in a new paragraph of the same formats.
class RunBreaker
{
public:
    explicit RunBreaker(QTextCursor& cursor) : m_cursor(cursor) {}

    void insert(const QString& text, const QTextCharFormat& format)
    {
        qsizetype start = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar c = text.at(at);
            if (breakOpportunity(c)) {
                m_unbroken = 0;
                continue;
            }
            // A surrogate pair is never split: it counts, and moves on, with its first half.
            if (c.isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
                continue;
            const qsizetype width = c.isHighSurrogate() ? 2 : 1;
            if (m_unbroken + width > kMaxNewsUnbrokenRun) {
                m_cursor.insertText(text.mid(start, at - start), format);
                m_cursor.insertBlock(m_cursor.blockFormat(), format);
                start = at;
                m_unbroken = 0;
            }
            m_unbroken += width;
        }
        m_cursor.insertText(start == 0 ? text : text.mid(start), format);
    }

    void paragraphStarted() { m_unbroken = 0; }

private:
    QTextCursor& m_cursor;
    qsizetype m_unbroken = 0;
};

// A version of a file rewritten within the file system's timestamp granularity of the moment
// it was read may keep its identity (same place, size and modification time): only a version
// older than that can be told from the next one. FAT and some network shares count in 2 s.
constexpr std::int64_t kTimestampGranularityNs = 2'000'000'000;

bool canTellFromNextVersion(const FileIdentity& file)
{
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    return now - file.modifiedNs >= kTimestampGranularityNs;
}

void appendTruncatedNote(QTextCursor& cursor)
{
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(kTruncatedNote, QTextCharFormat());
}

// Replaces what the document holds in one edit that starts with clearing it: Qt then lays the
// new text out in steps, the part in view first, so the page shows at once. Any later change
// would have all of it laid out there and then.
template <typename Fill> void replaceContent(QTextDocument& document, bool truncated, Fill fill)
{
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    document.clear();
    fill(cursor);
    if (truncated)
        appendTruncatedNote(cursor);
    cursor.endEditBlock();
}

} // namespace

void fillNewsDocument(QTextDocument& document, const RtfDocument& news)
{
    replaceContent(document, news.truncated, [&](QTextCursor& cursor) {
        RunBreaker breaker(cursor);
        bool first = true;
        for (const RtfParagraph& paragraph : news.paragraphs) {
            QTextBlockFormat blockFormat;
            blockFormat.setAlignment(alignmentOf(paragraph.alignment));
            const QTextCharFormat firstFormat = paragraph.runs.empty()
                                                    ? QTextCharFormat()
                                                    : charFormatOf(paragraph.runs.front().format);
            if (first) {
                cursor.setBlockFormat(blockFormat);
                cursor.setBlockCharFormat(firstFormat);
                first = false;
            } else {
                cursor.insertBlock(blockFormat, firstFormat);
            }
            breaker.paragraphStarted();
            for (const RtfRun& run : paragraph.runs)
                breaker.insert(run.text, charFormatOf(run.format));
        }
    });
}

void loadNews(QTextEdit& view, const QString& path)
{
    bool truncated = false;
    const QByteArray bytes = readNewsFile(path, truncated);
    QTextDocument& document = *view.document();
    // Clearing the document puts the view's cursor at the start; it stays there while the news
    // goes in before it. Moving it there afterwards would have Qt lay out all of the news at
    // once, and so would setting it while Qt is still laying out the old news.
    if (QTextCursor cursor = view.textCursor(); !cursor.keepPositionOnInsert()) {
        cursor.setKeepPositionOnInsert(true);
        view.setTextCursor(cursor);
    }
    if (bytes.startsWith("{\\rtf")) {
        RtfDocument news = readRtf(bytes);
        news.truncated = news.truncated || truncated;
        fillNewsDocument(document, news);
    } else {
        // The same bound on what is shown as for rich text.
        QByteArrayView text(bytes);
        if (text.size() > kMaxRtfText) {
            text = text.first(kMaxRtfText);
            truncated = true;
        }
        // The document's default font is the view's: plain text takes no format of its own.
        const QString lines = splitLines(decodeText(text)).join(QLatin1Char('\n'));
        replaceContent(document, truncated, [&](QTextCursor& cursor) {
            RunBreaker(cursor).insert(lines, QTextCharFormat());
        });
    }
}

void NewsView::show(QTextEdit& view, const QString& path)
{
    // Taken before the file is read: a version that comes in between is read next time.
    const std::optional<FileIdentity> file = fileIdentity(path);
    if (file && showsStill(view, *file)) {
        readFileBytes(path, 0); // throws when the file can no longer be read
        return;
    }
    loadNews(view, path);
    m_document = view.document();
    m_revision = m_document->revision();
    m_file = file && canTellFromNextVersion(*file) ? file : std::nullopt;
}

bool NewsView::showsStill(const QTextEdit& view, const FileIdentity& file) const
{
    return m_file == file && m_document == view.document() && m_document->revision() == m_revision;
}

} // namespace kv
