// The news view: rich text written by LibreOffice (tests/fixtures/news) and by hand, plain
// Windows-1251 text, and files that are damaged, too large, missing. The news comes from the
// network, so the hand-written cases include what a hostile file may hold.
#include "forms/NewsView.h"
#include "forms/OfflineTextBrowser.h"
#include "net/RtfReader.h"
#include "platform/Error.h"
#include "support/TestFiles.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

using namespace kv;

namespace {

// loadNews and fillNewsDocument put this note in a paragraph of its own after news that was cut
// short, so the expectations below join it with '\n'. The wording is repeated here and has to
// change together with the view's.
const QString kNote = QStringLiteral("(Новости показаны не полностью.)");
constexpr char16_t kLineBreak = u'\u2028';

// KVALTOR_FIXTURES has to be a quoted string supplied by the build, because it is joined to
// "/news/" as adjacent literals at compile time.
QString fixturePath(const QString& name)
{
    return QStringLiteral(KVALTOR_FIXTURES "/news/") + name;
}

// The document's characters as they are, blocks separated by '\n'.
QString textOf(const QTextDocument& document)
{
    // toRawText() keeps U+00A0 and U+2028, which toPlainText() would turn into a blank and a line
    // feed. The rows for \~ and \line depend on telling them apart.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The format of the first character of the first occurrence of `what`.
struct Found
{
    QTextCharFormat format;
    QTextBlockFormat block;
};

Found formatOf(const QTextDocument& document, const QString& what)
{
    // One separator is replaced by one character in textOf, so an index in that text is also a
    // cursor position in the document. Text that is not found gives a default Found, which looks
    // like unformatted text, so callers check the text itself first.
    const int at = textOf(document).indexOf(what);
    if (at < 0)
        return {};
    // QTextCursor takes a non-const document. The cursor is used only to read formats here, so the
    // document stays as it was.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(at + 1); // the format of the character before the cursor
    return {cursor.charFormat(), cursor.blockFormat()};
}

QString colorName(const QBrush& brush)
{
    // An empty name stands for "no colour set", which keeps automatic text apart from text
    // explicitly set to black, "#000000".
    return brush.style() == Qt::NoBrush ? QString() : brush.color().name();
}

QString familyOf(const QTextCharFormat& format)
{
    // A format without a family gives an empty list, and value(0) then returns an empty string
    // instead of failing. Rows with an unknown font or no font table expect that.
    const QStringList families = format.fontFamilies().toStringList();
    return families.value(0);
}

// Gives a test its own temporary folder, which is deleted together with the object. Keep it alive
// for as long as the view may read the file again.
class NewsFolder
{
public:
    // Returns the full path for loadNews. Calls with the default name all go to the same path,
    // which is how a test puts later news in the place of earlier news.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("news.spr"))
    {
        const QString path = m_dir.filePath(name);
        test::writeBytes(path, bytes);
        return path;
    }
    // Only builds a path and creates nothing, so it can name a missing file. An empty name gives
    // the folder itself, as unreadableFile uses it.
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The view as the main window sets it up: a bold default font that rich text must not inherit.
class NewsBrowser
{
public:
    NewsBrowser()
    {
        QFont font(QStringLiteral("MS Sans Serif"));
        // A font sized in pixels has no point size, so the 12.0 points the format rows expect
        // without \fs have to come from the rich text reader and not from this font.
        font.setPixelSize(16);
        font.setBold(true);
        view.setFont(font);
    }
    OfflineTextBrowser view;
};

// Goes the whole way from bytes through a file and a fresh view to the text. The text is returned
// by value, as the view and its document are destroyed on return.
QString loadText(const QByteArray& bytes)
{
    NewsFolder folder;
    NewsBrowser news;
    loadNews(news.view, folder.write(bytes));
    return textOf(*news.view.document());
}

// The longest stretch of a block without a blank that a line may end at, in UTF-16 units.
qsizetype longestUnbrokenRun(const QTextDocument& document)
{
    qsizetype longest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        qsizetype run = 0;
        for (const QChar c : block.text()) {
            // isSpace() is also true for the no-break blank, at which a line may not end, so that
            // one is counted as part of the run. For "ab cde" the count goes 1, 2, 0, 1, 2, 3 and
            // the result is 3. The count starts anew in each block.
            run = c.isSpace() && c != QChar::Nbsp ? 0 : run + 1;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// The text broken into paragraphs of at most kMaxNewsUnbrokenRun characters, as shown.
QString brokenAtTheBound(const QString& text)
{
    // With a bound of 4, ten letters would become "aaaa\naaaa\naa"; the last piece may be shorter.
    // It cuts by UTF-16 count alone, so it predicts the view only for text without blanks or
    // surrogate pairs.
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += kMaxNewsUnbrokenRun)
        pieces << text.mid(at, kMaxNewsUnbrokenRun);
    return pieces.join(QLatin1Char('\n'));
}

// Returns the time with its nanoseconds, so that setModified can give another version exactly the
// same one. A file that cannot be examined aborts the run through qFatal, since the test itself
// would be broken.
struct timespec modifiedOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("no file %s", qPrintable(path));
    return info.st_mtim;
}

void setModified(const QString& path, const struct timespec& time)
{
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const struct timespec times[2] = {time, time};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        qFatal("cannot set the time of %s", qPrintable(path));
}

// An hour ago: long enough for any file system to tell the next version by its time.
void makeOld(const QString& path)
{
    setModified(path, {::time(nullptr) - 3600, 123'456'789});
}

// nested(2, "x") gives "{{x}}". The braces balance, so text placed after it is back at the depth
// of the text before it. Inside the document's own group the innermost text is at depth + 1.
QByteArray nested(int depth, const QByteArray& inner)
{
    return QByteArray(depth, '{') + inner + QByteArray(depth, '}');
}

} // namespace

// Qt Test runs each slot once for each row of the slot with the same name plus _data, or once if
// there is none. QFETCH finds a column by name, and its type has to match addColumn. The tests
// build their own folders and views, so they do not depend on their order. Most go through
// loadNews; bounds calls readRtf and fillNewsDocument directly, and the two tests about reading
// again use NewsView, which remembers what it showed.
class TestNews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void libreOfficeFile_data();
    void libreOfficeFile();
    void text_data();
    void text();
    void formats_data();
    void formats();
    void bounds_data();
    void bounds();
    void plainText_data();
    void plainText();
    void plainTextTakesNoFormatFromEarlierNews();
    void unreadableFile_data();
    void unreadableFile();
    void unchangedNewsIsNotReadAgain();
    void changedNewsIsReadAgain_data();
    void changedNewsIsReadAgain();
    void longRunsAreBroken_data();
    void longRunsAreBroken();
};

// The rows all load the same fixture. Each names a word in it whose first character is examined,
// and an empty colour means that the text has none of its own.
void TestNews::libreOfficeFile_data()
{
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("color");
    QTest::addColumn<int>("alignment");
    // A row's value has to have exactly the type of its column, so the alignment flags are turned
    // into int.
    const int left = Qt::AlignLeft;
    QTest::newRow("heading") << "Новости" << true << false << false << 18.0 << "#0000ff"
                             << int(Qt::AlignHCenter);
    QTest::newRow("plain word") << "Поступили" << false << false << false << 12.0 << QString()
                                << left;
    QTest::newRow("bold word") << "новые" << true << false << false << 12.0 << QString() << left;
    QTest::newRow("italic word") << "скидки" << false << true << false << 12.0 << QString() << left;
    QTest::newRow("underlined word")
        << "акции" << false << false << true << 12.0 << QString() << left;
    QTest::newRow("red words") << "Цены" << false << false << false << 12.0 << "#ff0000" << left;
    QTest::newRow("right-aligned paragraph")
        << "Ёлки" << false << false << false << 12.0 << QString() << int(Qt::AlignRight);
}

void TestNews::libreOfficeFile()
{
    QFETCH(QString, at);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(double, points);
    QFETCH(QString, color);
    QFETCH(int, alignment);

    NewsBrowser news;
    loadNews(news.view, fixturePath(QStringLiteral("news_libreoffice.rtf")));
    const QTextDocument& document = *news.view.document();
    // The whole text is compared first, so formatOf is sure to find the word and a wrong format is
    // not confused with missing text.
    QCOMPARE(textOf(document), QStringLiteral("Новости компании\n"
                                              "Поступили новые товары, скидки и акции. Цены "
                                              "снижены!\n"
                                              "Ёлки — с 1 декабря"));
    const Found found = formatOf(document, at);
    // The row only says whether the word is bold, so any weight other than QFont::Bold counts as
    // not bold.
    QCOMPARE(found.format.fontWeight() == QFont::Bold, bold);
    QCOMPARE(found.format.fontItalic(), italic);
    QCOMPARE(found.format.fontUnderline(), underline);
    QCOMPARE(found.format.fontPointSize(), points);
    QCOMPARE(colorName(found.format.foreground()), color);
    QCOMPARE(familyOf(found.format), QStringLiteral("Liberation Serif"));
    // The mask drops the vertical flags. A block without an alignment property reads as
    // left-aligned, which is what the `left` rows rely on.
    QCOMPARE(int(found.block.alignment() & Qt::AlignHorizontal_Mask), alignment);
}

// Raw string literals let the markup reach the reader with its single backslashes. Rows that need
// line ends, control bytes or a computed length use ordinary literals with doubled ones.
void TestNews::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // Code pages of \'xx.
    QTest::newRow("cp1251 by \\ansicpg")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2, \'b8\'a8})")
        << "Привет, ёЁ";
    QTest::newRow("cp1251 without a code page") << QByteArray(R"({\rtf1 \'e0\'ff})") << "ая";
    // The charset of the font wins over \ansicpg. Read as 1252, the same two bytes would show as
    // "Ïð".
    QTest::newRow("font charset 204 over \\ansicpg1252")
        << QByteArray(R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset204 Arial;}}\f0 \'cf\'f0})")
        << "Пр";
    // The code page follows the current font: 8f and e0 are "Пр" in 866, and after \f0, which
    // names no charset, cf is read as Windows-1251 again and gives "П".
    QTest::newRow("font code page 866")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\cpg866 Terminal;}}\f1 \'8f\'e0\f0 \'cf})")
        << "ПрП";
    // No \f selects the font, so the code page has to come from the font named by \deff1, although
    // that word stands before the font table.
    QTest::newRow("OEM charset of the default font")
        << QByteArray(R"({\rtf1\deff1{\fonttbl{\f1\fcharset255 Terminal;}}\'8f})") << "П";
    // In \'zb the z is no hex digit, so only the escape is dropped and both letters stay. In \'4
    // the digit has no partner and does not show.
    QTest::newRow("a broken \\' escape") << QByteArray(R"({\rtf1 a\'zb\'4})") << "azb";

    // \uN and its fallback.
    QTest::newRow("\\u with \\uc1") << QByteArray(R"({\rtf1\uc1 \u1055?\u1088\'f0!})") << "Пр!";
    QTest::newRow("\\u with \\uc0") << QByteArray(R"({\rtf1\uc0 \u1055\u1088 ok})") << "Прok";
    QTest::newRow("\\u with \\uc2 and escapes")
        << QByteArray(R"({\rtf1\uc2 \u1055\'cf\'cfX})") << "ПX";
    // A whole control word counts as one skipped character, so \emdash leaves no dash behind.
    QTest::newRow("fallback counts a control word")
        << QByteArray(R"({\rtf1\uc1 \u1055\emdash X})") << "ПX";
    QTest::newRow("the default skip is one") << QByteArray(R"({\rtf1 \u1055?X})") << "ПX";
    // The number is a signed 16-bit value: -1279 + 65536 = 64257, which is 0xFB01.
    QTest::newRow("negative \\u") << QByteArray(R"({\rtf1 \u-1279?})") << QString(QChar(0xFB01));
    // Two characters are to be skipped but the group ends after one. The rest of the count is
    // dropped with the group, or the X would be lost.
    QTest::newRow("a group ends the fallback") << QByteArray(R"({\rtf1\uc2 {\u1055?}X})") << "ПX";
    QTest::newRow("\\uc belongs to its group")
        << QByteArray(R"({\rtf1 {\uc0 \u1055}\u1088?})") << "Пр";
    QTest::newRow("control characters by \\u") << QByteArray(R"({\rtf1 a\u10?\u13?\u0?b})") << "ab";
    // A number that does not fit becomes U+FFFD instead of wrapping round to some other character,
    // and its fallback is still skipped.
    QTest::newRow("\\u out of range")
        << QByteArray(R"({\rtf1 \u99999999999999999999?x})") << QStringLiteral("\uFFFDx");

    // Escapes and symbols.
    QTest::newRow("escaped braces and backslash")
        << QByteArray(R"({\rtf1 a\{b\}c\\d})") << R"(a{b}c\d)";
    QTest::newRow("symbols")
        << QByteArray(
               R"({\rtf1 a\~b\-c\_d\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})")
        << QStringLiteral("a\u00A0b\u00ADc\u2011d\u2014\u2013\u2022\u2018\u2019\u201C\u201D");
    QTest::newRow("tab and line") << QByteArray(R"({\rtf1 a\tab b\line c})")
                                  << QStringLiteral("a\tb") + QChar(kLineBreak) + "c";

    // Paragraphs and groups.
    QTest::newRow("paragraphs") << QByteArray(R"({\rtf1 one\par two\par\par four\par})")
                                << "one\ntwo\n\nfour";
    QTest::newRow("backslash before a line end") << QByteArray("{\\rtf1 one\\\ntwo}") << "one\ntwo";
    QTest::newRow("line ends of the file") << QByteArray("{\\rtf1 a\r\nb\nc}") << "abc";
    // The length is passed because the zero byte would otherwise end the string. The literal is
    // split before "b", which the compiler would otherwise read as one more hex digit of \x1f.
    QTest::newRow("control bytes") << QByteArray("{\\rtf1 a\x01\x00\x1f"
                                                 "b\tc}",
                                                 14)
                                   << "ab\tc";
    QTest::newRow("nested groups") << QByteArray(R"({\rtf1 a{b{c}d}e})") << "abcde";
    // \cell becomes a tab, also after the last cell, and \row ends the paragraph. The row's layout
    // words add no text.
    QTest::newRow("table cells and rows")
        << QByteArray(R"({\rtf1 \trowd\cellx1000\cellx2000 a\cell b\cell\row c})") << "a\tb\t\nc";
    QTest::newRow("text after the document") << QByteArray(R"({\rtf1 in}out{more})") << "in";
    QTest::newRow("a long control word")
        << QByteArray("{\\rtf1 \\" + QByteArray(100, 'q') + " x}") << "x";

    // What is not text of the document.
    QTest::newRow("\\* destinations")
        << QByteArray(R"({\rtf1 a{\*\unknown hidden}b{\*\generator Writer;}c{\*\bkmkstart m}d})")
        << "abcd";
    // Only \* allows a group with an unknown word to be hidden. Without it the word alone is
    // ignored, so the text of the group is not lost.
    QTest::newRow("unknown destination without \\* shows its text")
        << QByteArray(R"({\rtf1 a{\foo shown}b})") << "ashownb";
    QTest::newRow("font and colour tables")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fswiss{\*\panose 020b}Arial;}{\f1 Times;}})"
                      R"({\colortbl;\red255\green0\blue0;}x})")
        << "x";
    QTest::newRow("info, style sheet, header, footer")
        << QByteArray(R"({\rtf1{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}})"
                      R"({\header H}{\footer F}{\footnote N}x})")
        << "x";
    QTest::newRow("picture and object")
        << QByteArray(R"({\rtf1 a{\pict\pngblip 89504e470d0a}b{\object{\objdata 0102})"
                      R"({\result r}}c})")
        << "abc";
    // The instruction is hidden with \* or without it. The second field has an empty result, so
    // nothing of it shows.
    QTest::newRow("field shows its result only")
        << QByteArray(R"({\rtf1 {\field{\*\fldinst HYPERLINK "http://example.org/"})"
                      R"({\fldrslt site}}!{\field{\fldinst INCLUDEPICTURE "file:///etc/passwd"})"
                      R"({\fldrslt }}})")
        << "site!";
    QTest::newRow("\\bin data with braces in a picture")
        << QByteArray("{\\rtf1 a{\\pict\\bin6 }}}{{\\}b}") << "ab";
    QTest::newRow("\\bin data in the text") << QByteArray("{\\rtf1 a\\bin3 {}\\b}") << "ab";
    // \bin together with its two bytes counts as the one skipped character, so the brace in the
    // data closes nothing and the X is shown.
    QTest::newRow("\\bin as a fallback") << QByteArray("{\\rtf1 \\u1055\\bin2 ?}X}") << "ПX";
    // A length beyond the end of the file takes what is left as data, so "xyz" is not shown as
    // text.
    QTest::newRow("\\bin past the end") << QByteArray("{\\rtf1 a\\bin999999 xyz") << "a";
    QTest::newRow("\\bin negative") << QByteArray(R"({\rtf1 a\bin-5 b})") << "ab";

    // Damaged files keep what was read.
    QTest::newRow("truncated file")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;}}\b bold text\par sec)") << "bold text\nsec";
    QTest::newRow("truncated inside a control word") << QByteArray(R"({\rtf1 text\pa)") << "text";
    QTest::newRow("truncated inside an escape") << QByteArray(R"({\rtf1 text\')") << "text";
    QTest::newRow("truncated inside the font table")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Ari)") << "";
    QTest::newRow("only the header") << QByteArray(R"({\rtf)") << "";
    QTest::newRow("stray closing braces") << QByteArray(R"({\rtf1 a{b}}}}c)") << "ab";

    // Group depth: within the bound everything shows, beyond it the deep groups are dropped.
    QTest::newRow("nesting within the bound")
        << QByteArray("{\\rtf1 before" + nested(kMaxRtfGroupDepth - 1, "deep") + "after}")
        << "beforedeepafter";
    QTest::newRow("nesting beyond the bound")
        << QByteArray("{\\rtf1 before" + nested(kMaxRtfGroupDepth, "deep") + "after}")
        << "beforeafter\n" + kNote;
    QTest::newRow("very deep nesting")
        << QByteArray("{\\rtf1 before" + nested(100'000, "deep") + "after}")
        << "beforeafter\n" + kNote;
}

void TestNews::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(loadText(rtf), expected);
}

void TestNews::formats_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("background");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("family");

    // The empty first entry of the colour table is colour 0, the automatic one; 1 is #ff0000 and 2
    // is #008000, as 128 is 0x80. The name of \f2 is written in escapes and has to be decoded by
    // the font's own charset.
    const QByteArray tables = R"({\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Arial;})"
                              R"({\f2\fcharset204 \'c0\'f0\'e8\'e0\'eb;}})"
                              R"({\colortbl;\red255\green0\blue0;\red0\green128\blue0;})";
    // \deff0 makes Times New Roman the font of all text without \f, so the rows built here expect
    // that family unless they select another.
    const auto rtf = [&tables](const char* body) {
        return "{\\rtf1\\ansi\\ansicpg1251\\deff0" + tables + body + "}";
    };
    const int left = Qt::AlignLeft;
    const QString times = QStringLiteral("Times New Roman");

    QTest::newRow("plain text is not bold")
        << rtf("plain") << "plain" << false << false << false << 12.0 << ""
        << "" << left << times;
    QTest::newRow("bold, italic, underline on")
        << rtf(R"(\b\i\ul word)") << "word" << true << true << true << 12.0 << ""
        << "" << left << times;
    QTest::newRow("turned off with 0")
        << rtf(R"(\b\i\ul x\b0\i0\ul0 off)") << "off" << false << false << false << 12.0 << ""
        << "" << left << times;
    QTest::newRow("\\ulnone") << rtf(R"(\uldb x\ulnone off)") << "off" << false << false << false
                              << 12.0 << ""
                              << "" << left << times;
    QTest::newRow("double underline")
        << rtf(R"(\uldb x)") << "x" << false << false << true << 12.0 << ""
        << "" << left << times;
    QTest::newRow("underline colour alone is no underline")
        << rtf(R"(\ulc1 x)") << "x" << false << false << false << 12.0 << ""
        << "" << left << times;
    QTest::newRow("a group keeps its format")
        << rtf(R"({\b\cf1 in}out)") << "out" << false << false << false << 12.0 << ""
        << "" << left << times;
    // \plain has to undo size, both colours and font as well as the three styles: it goes back to
    // 12 points and the \deff0 font.
    QTest::newRow("\\plain resets the characters")
        << rtf(R"(\b\i\ul\fs40\cf1\highlight2\f1 a\plain b)") << "b" << false << false << false
        << 12.0 << ""
        << "" << left << times;
    QTest::newRow("sizes") << rtf(R"(\fs36 big\fs16 small)") << "small" << false << false << false
                           << 8.0 << ""
                           << "" << left << times;
    // \fs counts half points, so 21 is 10.5 points and must not be rounded to a whole number.
    QTest::newRow("odd half points")
        << rtf(R"(\fs21 x)") << "x" << false << false << false << 10.5 << ""
        << "" << left << times;
    // A number too large is held at 500 points, while \fs0 in the next row falls back to the
    // default 12.
    QTest::newRow("size out of range")
        << rtf(R"(\fs99999999999 x)") << "x" << false << false << false << 500.0 << ""
        << "" << left << times;
    QTest::newRow("size 0") << rtf(R"(\fs0 x)") << "x" << false << false << false << 12.0 << ""
                            << "" << left << times;
    QTest::newRow("colours") << rtf(R"(\cf1 red\cf2 green)") << "green" << false << false << false
                             << 12.0 << "#008000"
                             << "" << left << times;
    QTest::newRow("colour 0 is automatic")
        << rtf(R"(\cf1 red\cf0 auto)") << "auto" << false << false << false << 12.0 << ""
        << "" << left << times;
    QTest::newRow("colour beyond the table")
        << rtf(R"(\cf99 x)") << "x" << false << false << false << 12.0 << ""
        << "" << left << times;
    QTest::newRow("highlight") << rtf(R"(\highlight1 x)") << "x" << false << false << false << 12.0
                               << ""
                               << "#ff0000" << left << times;
    QTest::newRow("\\cb") << rtf(R"(\cb2 x)") << "x" << false << false << false << 12.0 << ""
                          << "#008000" << left << times;
    QTest::newRow("font") << rtf(R"(\f1 x)") << "x" << false << false << false << 12.0 << ""
                          << "" << left << "Arial";
    QTest::newRow("Cyrillic font name")
        << rtf(R"(\f2 x)") << "x" << false << false << false << 12.0 << ""
        << "" << left << "Ариал";
    // A font number missing from the table leaves the text without a family; the \deff0 font does
    // not step in.
    QTest::newRow("unknown font") << rtf(R"(\f7 x)") << "x" << false << false << false << 12.0 << ""
                                  << "" << left << "";
    QTest::newRow("centred") << rtf(R"(\qc x\par)") << "x" << false << false << false << 12.0 << ""
                             << "" << int(Qt::AlignHCenter) << times;
    QTest::newRow("right") << rtf(R"(\qr x\par)") << "x" << false << false << false << 12.0 << ""
                           << "" << int(Qt::AlignRight) << times;
    QTest::newRow("justified") << rtf(R"(\qj x\par)") << "x" << false << false << false << 12.0
                               << ""
                               << "" << int(Qt::AlignJustify) << times;
    // Text after the last \par still forms a paragraph and takes the alignment in force at the end
    // of the file.
    QTest::newRow("last paragraph without \\par")
        << rtf(R"(a\par\qc last)") << "last" << false << false << false << 12.0 << ""
        << "" << int(Qt::AlignHCenter) << times;
    QTest::newRow("\\pard resets the paragraph")
        << rtf(R"(\qc a\par\pard b\par)") << "b" << false << false << false << 12.0 << ""
        << "" << left << times;
    QTest::newRow("alignment goes on to the next paragraph")
        << rtf(R"(\qr a\par b\par)") << "b" << false << false << false << 12.0 << ""
        << "" << int(Qt::AlignRight) << times;
    // The \b0 inside the dropped groups must not reach the text after them, and the closing braces
    // of those groups must still be counted. There is no font table here, hence no family.
    QTest::newRow("format survives dropped deep groups")
        << QByteArray("{\\rtf1\\b before" + nested(kMaxRtfGroupDepth + 5, "\\b0 deep") + "after}")
        << "after" << true << false << false << 12.0 << ""
        << "" << left << "";
}

void TestNews::formats()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, at);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(double, points);
    QFETCH(QString, color);
    QFETCH(QString, background);
    QFETCH(int, alignment);
    QFETCH(QString, family);

    NewsFolder folder;
    NewsBrowser news;
    loadNews(news.view, folder.write(rtf));
    const QTextDocument& document = *news.view.document();
    // Without this check a text that is not there would show up only as the default format
    // formatOf returns for it. The message prints the text that was shown instead.
    QVERIFY2(textOf(document).contains(at), qPrintable(textOf(document)));
    const Found found = formatOf(document, at);
    QCOMPARE(found.format.fontWeight() == QFont::Bold, bold);
    QCOMPARE(found.format.fontItalic(), italic);
    QCOMPARE(found.format.fontUnderline(), underline);
    QCOMPARE(found.format.fontPointSize(), points);
    QCOMPARE(colorName(found.format.foreground()), color);
    QCOMPARE(colorName(found.format.background()), background);
    QCOMPARE(int(found.block.alignment() & Qt::AlignHorizontal_Mask), alignment);
    QCOMPARE(familyOf(found.format), family);
}

void TestNews::bounds_data()
{
    QTest::addColumn<QByteArray>("rtf");
    // The expected counts are qsizetype like the column, so the rows convert the plain constants.
    QTest::addColumn<qsizetype>("characters");
    QTest::addColumn<qsizetype>("paragraphs");
    QTest::addColumn<QString>("lastCharacter");

    // Beyond the input bound the closing "b" is never reached.
    QTest::newRow("input bound") << "{\\rtf1 a{\\*\\x " + QByteArray(kMaxRtfInput, 'x') + "}b}"
                                 << qsizetype(1) << qsizetype(1) << "a";
    QTest::newRow("text bound") << "{\\rtf1 " + QByteArray(kMaxRtfText + 10, 'a') + "}"
                                << qsizetype(kMaxRtfText) << qsizetype(1) << "a";
    // Each \par ends an empty paragraph, so the bound is met by paragraphs alone, without a single
    // character of text.
    QByteArray paragraphs = "{\\rtf1 ";
    for (int i = 0; i < kMaxRtfPieces + 10; ++i)
        paragraphs += "\\par ";
    QTest::newRow("paragraph bound")
        << paragraphs + "}" << qsizetype(0) << qsizetype(kMaxRtfPieces) << "";
    // Bold and plain letters alternate so that neighbours cannot be joined into one run. The loop
    // makes kMaxRtfPieces + 1 runs of one letter, and the last one kept has the index
    // kMaxRtfPieces - 1. It is an "r" only while the bound is even.
    QByteArray runs = "{\\rtf1 ";
    for (int i = 0; i <= kMaxRtfPieces; ++i)
        runs += i % 2 ? "\\b0 r" : "\\b R";
    QTest::newRow("run bound") << runs + "}" << qsizetype(kMaxRtfPieces) << qsizetype(1) << "r";
}

void TestNews::bounds()
{
    QFETCH(QByteArray, rtf);
    QFETCH(qsizetype, characters);
    QFETCH(qsizetype, paragraphs);
    QFETCH(QString, lastCharacter);

    // The reader is called directly here, because its paragraphs and runs can no longer be counted
    // once they are in a QTextDocument.
    const RtfDocument document = readRtf(rtf);
    QVERIFY(document.truncated);
    QCOMPARE(qsizetype(document.paragraphs.size()), paragraphs);
    qsizetype count = 0;
    QString last;
    for (const RtfParagraph& paragraph : document.paragraphs) {
        for (const RtfRun& run : paragraph.runs) {
            // Empty runs would use up the bound on pieces without showing anything, so the reader
            // must not produce them.
            QVERIFY(!run.text.isEmpty());
            count += run.text.size();
            last = run.text.right(1);
        }
    }
    QCOMPARE(count, characters);
    QCOMPARE(last, lastCharacter);

    // The view says that the news is cut short.
    QTextDocument shown;
    fillNewsDocument(shown, document);
    QVERIFY(textOf(shown).endsWith(kNote));
}

void TestNews::plainText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // CR LF counts as one line end, and the one at the end of the file adds no empty paragraph.
    // Byte b9 is "№" in Windows-1251.
    QTest::newRow("Windows-1251 with CR LF")
        << QByteArray("\xcd\xee\xe2\xee\xf1\xf2\xe8\r\n\xd1\xea\xe8\xe4\xea\xe8 \xb9 1\r\n")
        << "Новости\nСкидки № 1";
    QTest::newRow("lone LF") << QByteArray("a\nb") << "a\nb";
    QTest::newRow("empty file") << QByteArray() << "";
    // The rich text header has to be at the very first byte. A single blank before it makes the
    // file plain text, shown with its markup.
    QTest::newRow("rich text markup not at the start")
        << QByteArray(" {\\rtf1 x}") << R"( {\rtf1 x})";
    QTest::newRow("lower-case header is not rich text")
        << QByteArray("{\\RTF1 x}") << R"({\RTF1 x})";
    // The five characters beyond the bound are dropped, what remains is broken like any long run,
    // and the note follows as the last paragraph.
    QTest::newRow("too long") << QByteArray(kMaxRtfText + 5, 'a')
                              << brokenAtTheBound(QString(kMaxRtfText, QLatin1Char('a'))) + "\n" +
                                     kNote;
}

void TestNews::plainText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(loadText(bytes), expected);
}

void TestNews::plainTextTakesNoFormatFromEarlierNews()
{
    NewsFolder folder;
    NewsBrowser news;
    // The first news leaves the view centred, italic, red and at 30 points (\fs60). The second
    // load goes into the same view, where any of this could linger.
    loadNews(news.view,
             folder.write(R"({\rtf1{\colortbl;\red255\green0\blue0;}\qc\b0\i\fs60\cf1 old})"));
    QCOMPARE(textOf(*news.view.document()), QStringLiteral("old"));
    loadNews(news.view, folder.write("new \xed\xee\xe2\xee\xe5"));
    const QTextDocument& document = *news.view.document();
    QCOMPARE(textOf(document), QStringLiteral("new новое"));
    // In the view's own font: the document's default font, no format of its own.
    QCOMPARE(document.defaultFont(), news.view.font());
    const Found found = formatOf(document, QStringLiteral("новое"));
    // Asks whether a property is present at all, which is stricter than comparing values: a
    // property that merely equals the default would also hide the view's font.
    for (const int property : {int(QTextFormat::FontWeight), int(QTextFormat::FontItalic),
                               int(QTextFormat::FontPointSize), int(QTextFormat::ForegroundBrush),
                               int(QTextFormat::FontFamilies)})
        QVERIFY2(!found.format.hasProperty(property), qPrintable(QString::number(property)));
    QCOMPARE(int(found.block.alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignLeft));
}

void TestNews::unreadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "missing.spr";
    QTest::newRow("a folder") << "folder.spr";
}

void TestNews::unreadableFile()
{
    QFETCH(QString, name);
    NewsFolder folder;
    // Made for both rows, though only "a folder" opens it: that path exists but cannot be read as
    // a file.
    QVERIFY(QDir(folder.path({})).mkdir(QStringLiteral("folder.spr")));
    NewsBrowser news;
    loadNews(news.view, folder.write(R"({\rtf1 earlier news})"));
    const QString path = folder.path(name);
    const QString message = test::errorOf([&] { loadNews(news.view, path); });
    const QString expected =
        QStringLiteral("Не удалось прочитать файл %1: ").arg(QDir::toNativeSeparators(path));
    // The expected part ends with ": ", so the size check demands that a reason follows the path.
    QVERIFY2(message.startsWith(expected) && message.size() > expected.size(), qPrintable(message));
    // A failed load must leave the earlier news in place, so the file has to be read before the
    // document is touched.
    QCOMPARE(textOf(*news.view.document()), QStringLiteral("earlier news"));
}

// A page change with news.spr as it was leaves the view alone: not read, not laid out again,
// and the place the user scrolled to stays. A file gone since is still reported every time.
void TestNews::unchangedNewsIsNotReadAgain()
{
    NewsFolder folder;
    NewsBrowser news;
    // A small view makes 200 lines overflow, so there is something to scroll.
    news.view.resize(400, 200);
    QByteArray rtf = "{\\rtf1 ";
    for (int line = 0; line < 200; ++line)
        rtf += "line " + QByteArray::number(line) + "\\par ";
    const QString path = folder.write(rtf + "}");
    // A version written only just now is not taken as known, so without this the next show() would
    // read the file again and the checks below would fail.
    makeOld(path);
    NewsView shown;
    shown.show(news.view, path);
    QTextDocument* const document = news.view.document();
    // The revision grows with every edit of the document, so an equal number later shows that it
    // was not filled again, even with the same text.
    const int revision = document->revision();
    news.view.show();
    news.view.verticalScrollBar()->setValue(news.view.verticalScrollBar()->maximum());
    const int scrolled = news.view.verticalScrollBar()->value();
    // At position 0 a view that had jumped back to the start could not be told from one left
    // alone.
    QVERIFY(scrolled > 0);

    for (int change = 0; change < 3; ++change) {
        shown.show(news.view, path);
        QCOMPARE(news.view.document(), document);
        QCOMPARE(document->revision(), revision);
        QCOMPARE(news.view.verticalScrollBar()->value(), scrolled);
    }

    // With the file gone, each call has to report it, not only the first, while the document on
    // screen stays untouched.
    QVERIFY(QFile::remove(path));
    for (int change = 0; change < 2; ++change) {
        const QString message = test::errorOf([&] { shown.show(news.view, path); });
        QVERIFY2(message.startsWith(QStringLiteral("Не удалось прочитать файл")),
                 qPrintable(message));
        QCOMPARE(document->revision(), revision);
    }

    // New news is shown from its start.
    folder.write(rtf + "the end}");
    shown.show(news.view, path);
    QVERIFY(textOf(*document).endsWith(QStringLiteral("the end")));
    // The view was scrolled to the end before, so zero here shows that new news resets both the
    // cursor and the scroll bar.
    QCOMPARE(news.view.textCursor().position(), 0);
    QCOMPARE(news.view.verticalScrollBar()->value(), 0);
}

void TestNews::changedNewsIsReadAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("old"); // the first version was written long before it was shown
    // The update puts the new file in place by rename: a new file, whatever its size and time.
    QTest::newRow("renamed over, same size and time") << "rename" << true;
    QTest::newRow("rewritten, another size") << "longer" << true;
    QTest::newRow("rewritten later, same size") << "later" << true;
    // Rewritten within the clock's granularity: nothing about the file tells the versions
    // apart, so a version that new is not taken as known.
    QTest::newRow("rewritten at once, same size and time") << "at once" << false;
    QTest::newRow("view changed from outside") << "view" << true;
}

void TestNews::changedNewsIsReadAgain()
{
    QFETCH(QString, change);
    QFETCH(bool, old);
    NewsFolder folder;
    NewsBrowser news;
    const QString path = folder.write("{\\rtf1 first news}");
    if (old)
        makeOld(path);
    // Taken after makeOld, so it is the time the view saw with the first version. Branches that
    // set it again take the time away as a sign of change.
    const struct timespec firstTime = modifiedOf(path);
    NewsView shown;
    shown.show(news.view, path);
    QCOMPARE(textOf(*news.view.document()), QStringLiteral("first news"));

    QString expected = QStringLiteral("other news");
    // "first news" and "other news" have the same length, so with the time copied as well only the
    // file itself is a different one.
    if (change == QLatin1String("rename")) {
        const QString next = folder.write("{\\rtf1 other news}", QStringLiteral("news.new"));
        setModified(next, firstTime);
        // The system's rename() replaces an existing target in one step, while QFile::rename would
        // refuse to.
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
                 0);
    } else if (change == QLatin1String("longer")) {
        test::writeBytes(path, "{\\rtf1 other news, longer}");
        setModified(path, firstTime);
        expected = QStringLiteral("other news, longer");
    } else if (change == QLatin1String("later")) {
        test::writeBytes(path, "{\\rtf1 other news}");
    } else if (change == QLatin1String("at once")) {
        test::writeBytes(path, "{\\rtf1 other news}");
        setModified(path, firstTime);
    } else {
        // The file is unchanged here, but the view no longer holds the news. Showing it must put
        // the news back instead of relying on the file alone.
        news.view.setPlainText(QStringLiteral("something else"));
        expected = QStringLiteral("first news");
    }

    shown.show(news.view, path);
    QCOMPARE(textOf(*news.view.document()), expected);
}

void TestNews::longRunsAreBroken_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");   // every character of it is shown, in this order
    QTest::addColumn<int>("paragraphs"); // the view's blocks
    // One run as long as the reader's text bound. The expected paragraph count is exact only while
    // kMaxRtfText is a multiple of kMaxNewsUnbrokenRun.
    const QString megabyte(kMaxRtfText, QLatin1Char('a'));
    const qsizetype bound = kMaxNewsUnbrokenRun;
    QTest::newRow("rich text, the longest run allowed")
        << "{\\rtf1 " + megabyte.toLatin1() + "}" << megabyte << int(kMaxRtfText / bound);
    QTest::newRow("plain text, the longest run allowed")
        << megabyte.toLatin1() << megabyte << int(kMaxRtfText / bound);
    const QString a(3000, QLatin1Char('a'));
    const QString b(3000, QLatin1Char('b'));
    // The 9000 letters have to be counted as one run to give 3 blocks. Counted anew at each change
    // of format, no part of 3000 would need a break, as the next row shows.
    QTest::newRow("one run across formats")
        << "{\\rtf1 " + a.toLatin1() + "{\\b " + b.toLatin1() + "}" + a.toLatin1() + "}"
        << a + b + a << 3;
    QTest::newRow("blanks end a run")
        << "{\\rtf1 " + a.toLatin1() + " " + b.toLatin1() + "\\tab " + a.toLatin1() + "}"
        << a + " " + b + "\t" + a << 1;
    // U+00A0 gives no place to end a line, so this is one run of 3000 + 1 + 3000 = 6001 characters
    // and needs 2 blocks.
    QTest::newRow("no-break blanks do not")
        << "{\\rtf1 " + a.toLatin1() + "\\~" + b.toLatin1() + "}" << a + QChar::Nbsp + b << 2;
    const QString justBelow(bound - 1, QLatin1Char('a'));
    QTest::newRow("a surrogate pair stays whole")
        << "{\\rtf1 " + justBelow.toLatin1() + "\\u-10179?\\u-8704?b}"
        << justBelow + QString::fromUtf16(u"\U0001F600b") << 2;
}

// Qt lays out a run without a break opportunity in time that grows with the square of its
// length: the view never holds one longer than the bound, and loses no character for it.
void TestNews::longRunsAreBroken()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, paragraphs);
    NewsFolder folder;
    NewsBrowser news;
    loadNews(news.view, folder.write(bytes));
    const QTextDocument& document = *news.view.document();
    QVERIFY(longestUnbrokenRun(document) <= kMaxNewsUnbrokenRun);
    QCOMPARE(document.blockCount(), paragraphs);
    QString shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // 0xDE00 is the second half of the pair in the surrogate row. A block starting with it
        // would mean the character was cut in two.
        QVERIFY(!block.text().startsWith(QChar(0xDE00)));
        // Blocks are joined without separators: the breaks the view added vanish, and the result
        // has to equal the original text.
        shown += block.text();
    }
    // A difference in length is reported as two numbers first. The texts themselves are then
    // compared without printing up to kMaxRtfText characters.
    QCOMPARE(shown.size(), text.size());
    QVERIFY(shown == text);
}

// Views need a running GUI application, which this macro creates before it runs the slots. The
// .moc file is included after it because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestNews)
#include "tst_news.moc"
