/*
 * Builds one outgoing mail as MIME bytes: a header, a text part and one attachment part, held
 * apart by a boundary. In composeMail, texts from the message are made single-line, encoded by
 * phrase or mailbox where needed, and folded by headerField. The body is split and encoded first,
 * because the octet length of its lines decides between 8bit and quoted-printable. readAttachment
 * and randomBoundary supply the two arguments composeMail does not make itself; it opens no file
 * and does not look at attachmentPath. The functions share constants but no mutable state.
 */
#include "net/MailMessage.h"

#include "platform/Error.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace kv {
namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
// Must name the code page that encodeText writes, since it labels both the encoded words and the
// text part.
const QByteArray kCharset = QByteArrayLiteral("Windows-1251");
// RFC 5322: a line is at most 998 octets without its CR LF; headers are folded near 78.
constexpr qsizetype kMaxLineOctets = 998;
constexpr qsizetype kFoldColumn = 78;
// 42 bytes give 56 base64 characters: with "=?Windows-1251?B?" and "?=" a word of 75.
constexpr qsizetype kEncodedWordBytes = 42;
// RFC 2045 allows at most 76 characters in an encoded line; 57 bytes fill one exactly.
constexpr qsizetype kBase64LineChars = 76;

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        // DEL (0x7f) counts as not ASCII too; an empty text passes.
        if (c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// A header value is one line: a line break in a setting must not start a header of its own.
QString oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return line.trimmed();
}

// RFC 2047 words for a phrase that is not ASCII, separated by blanks (so they can be folded).
QByteArray encodedWords(const QString& text)
{
    const QByteArray bytes = encodeText(text);
    QByteArrayList words;
    // Windows-1251 has one byte per character, so a cut after 42 bytes cannot split a letter. As
    // 42 is a multiple of 3, just the last word can carry "=" padding: 100 characters make words
    // of 42, 42 and 16 bytes.
    for (qsizetype at = 0; at < bytes.size(); at += kEncodedWordBytes)
        words.append("=?" + kCharset + "?B?" + bytes.mid(at, kEncodedWordBytes).toBase64() + "?=");
    // Mail readers drop the blank between adjacent encoded words, so it does not show in the
    // decoded text.
    return words.join(' ');
}

QByteArray phrase(const QString& text)
{
    return isAscii(text) ? text.toLatin1() : encodedWords(text);
}

// "Name <addr>" with the name encoded when it is not ASCII; the address as it stands.
QByteArray mailbox(const QString& entry)
{
    const qsizetype open = entry.lastIndexOf(QLatin1Char('<'));
    // No "<" (-1) or one at the very start (0) means there is no name to encode. In "Иван <a@x>"
    // open is 5, giving the name "Иван" and the address "<a@x>".
    if (open <= 0)
        return entry.toUtf8();
    const QString name = entry.left(open).trimmed();
    const QString address = entry.mid(open);
    return phrase(name) + ' ' + address.toUtf8();
}

// "Name: value", folded at blanks so that lines stay near 78 columns.
QByteArray headerField(const char* name, const QByteArray& value)
{
    QByteArray field = QByteArray(name) + ':';
    qsizetype lineLength = field.size();
    bool lineHasWord = false;
    // A CR LF inside value would go out as it stands, so callers pass a single line. Runs of
    // blanks shrink to one, because empty words are skipped.
    for (const QByteArray& word : value.split(' ')) {
        if (word.isEmpty())
            continue;
        // The first word stays beside the field name even if it is too long. After "Subject:" (8)
        // a word of 75 brings the line to 84; a second such word then goes to a new line, whose
        // leading blank marks it as a continuation.
        if (lineHasWord && lineLength + 1 + word.size() > kFoldColumn) {
            field += kCrLf;
            lineLength = 0;
        }
        field += ' ' + word;
        lineLength += 1 + word.size();
        lineHasWord = true;
    }
    return field + kCrLf;
}

QByteArray addressListField(const char* name, const QString& list)
{
    QByteArrayList entries;
    for (const QString& entry : splitAddressList(oneLine(list)))
        entries.append(mailbox(entry));
    return headerField(name, entries.join(", "));
}

QByteArray internetDate(const QDateTime& moment)
{
    // Fixed English names, as the mail date must not follow the user's locale. Qt counts days
    // (Monday = 1) and months from 1, hence the - 1 below; moment must be valid, since an invalid
    // date gives 0 for both.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = moment.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    // The sign is written apart from the digits: -210 minutes gives "-", 210 / 60 = 3 and 210 % 60
    // = 30, thus "-0330".
    const int offset = std::abs(offsetMinutes);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(offset / 60, 2, 10, QLatin1Char('0'))
        .arg(offset % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

QByteArray messageId(const QString& from)
{
    // bareAddress goes first, otherwise the closing ">" of "Name <b@y>" would end up in the
    // domain.
    QString domain = bareAddress(from).section(QLatin1Char('@'), 1);
    if (domain.isEmpty() || !isAscii(domain))
        domain = QStringLiteral("kvaltor.invalid");
    const quint64 random = QRandomGenerator::system()->generate64();
    return '<' + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36) + '.' +
           QByteArray::number(random, 36) + '@' + domain.toLatin1() + '>';
}

// The body's lines, each ended by CR LF, whatever line ends the texts held.
QByteArrayList bodyLines(const QStringList& lines)
{
    QByteArrayList result;
    for (const QString& line : lines) {
        QString text = line;
        // CR LF must be replaced before the lone CR, or each pair would become two line ends. The
        // resulting lines carry no line end; the code that writes them out adds it.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& part : text.split(QLatin1Char('\n')))
            result.append(encodeText(part));
    }
    return result;
}

// Quoted-printable (RFC 2045 6.7) of lines that are too long to go unencoded.
QByteArray quotedPrintable(const QByteArrayList& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines) {
        qsizetype column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto byte = uchar(line.at(i));
            const bool last = i == line.size() - 1;
            // A blank or tab at the end of a line is encoded, since mail transport may strip it
            // there. "=" is encoded because it starts an escape.
            const bool literal = (byte >= 33 && byte <= 126 && byte != '=') ||
                                 ((byte == ' ' || byte == '\t') && !last);
            const QByteArray piece =
                literal ? QByteArray(1, char(byte))
                        : '=' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
            // Column 75 is the last for content, which leaves the 76th for the "=" of a soft
            // break. A piece moves to the next line whole, so "=XX" is not torn apart.
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += piece.size();
        }
        out += kCrLf;
    }
    return out;
}

QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray out;
    // Room for the text, two octets per full line and two for a shorter last one: 80 characters
    // need 80 + 2 + 2 = 84.
    out.reserve(encoded.size() + encoded.size() / kBase64LineChars * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineChars)
        out += encoded.mid(at, kBase64LineChars) + kCrLf;
    return out;
}

QByteArray quotedParameter(const QString& value)
{
    QString text = oneLine(value);
    // Quotes and backslashes are dropped rather than escaped, so the name cannot end the quoted
    // string early.
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('\\'));
    return '"' + (isAscii(text) ? text.toLatin1() : encodedWords(text)) + '"';
}

} // namespace

QStringList splitAddressList(const QString& list)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    int angle = 0;
    for (const QChar c : list) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('<'))
            ++angle;
        else if (!quoted && c == QLatin1Char('>') && angle > 0)
            --angle;
        // In "\"Иванов, И.\" <a@x>, b@y" the first comma is inside quotes and stays; the second
        // one splits.
        if (c == QLatin1Char(',') && !quoted && angle == 0) {
            entries.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    entries.append(current.trimmed());
    entries.removeAll(QString());
    return entries;
}

QString bareAddress(const QString& mailbox)
{
    const QString entry = mailbox.trimmed();
    const qsizetype open = entry.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = entry.lastIndexOf(QLatin1Char('>'));
    // For "Name <b@y>" open is 5 and close 9, so 3 characters from index 6 are taken. Without a
    // proper pair of brackets the whole trimmed entry counts as the address.
    if (open >= 0 && close > open)
        return entry.mid(open + 1, close - open - 1).trimmed();
    return entry;
}

QByteArray readAttachment(const QString& path, const QString& name)
{
    const QFileInfo file(path);
    // Checked apart from reading, so that a missing file gets a message telling how it comes into
    // being.
    if (!file.exists())
        throw Error(QStringLiteral("Письмо не отправлено: нет файла %1 (%2) для вложения. Этот "
                                   "файл появляется, когда заказ оформляется кнопкой "
                                   "«Оформить заказ».")
                        .arg(name, QDir::toNativeSeparators(path)));
    try {
        return readFileBytes(path);
    } catch (const Error& error) {
        throw Error(QStringLiteral("Письмо не отправлено: ") + error.message());
    }
}

QByteArray composeMail(const MailMessage& mail, const QByteArray& attachment,
                       const QByteArray& boundary)
{
    const QByteArrayList lines = bodyLines(mail.bodyLines);
    bool fitsUnencoded = true;
    // The lines are already encoded, so size() counts octets. One line of 999 switches the whole
    // text part to quoted-printable.
    for (const QByteArray& line : lines)
        fitsUnencoded = fitsUnencoded && line.size() <= kMaxLineOctets;

    QByteArray out;
    out += headerField("Date", internetDate(mail.date));
    out += headerField("Subject", phrase(oneLine(mail.subject)));
    out += addressListField("From", mail.from);
    out += addressListField("To", mail.to);
    // A profile without a mailbox reads "000000": that is no address to reply to.
    QStringList replyTo = splitAddressList(mail.replyTo);
    replyTo.removeIf([](const QString& entry) { return !entry.contains(QLatin1Char('@')); });
    if (!replyTo.isEmpty())
        out += addressListField("Reply-To", replyTo.join(QStringLiteral(", ")));
    out += headerField("Message-ID", messageId(mail.from));
    out += headerField("X-Priority", "1");
    out += headerField("MIME-Version", "1.0");
    out += headerField("Content-Type", "multipart/mixed; boundary=\"" + boundary +
                                           "\"; charset=\"" + kCharset + '"');
    // The empty line ends the mail header; what follows up to the first delimiter is a preamble
    // that MIME readers skip.
    out += kCrLf;
    out += "This is a multi-part message in MIME format." + kCrLf;

    // The CR LF before "--" belongs to the delimiter, not to the content ahead of it.
    out += kCrLf + "--" + boundary + kCrLf;
    out += "Content-Type: text/plain; charset=\"" + kCharset + '"' + kCrLf;
    if (fitsUnencoded) {
        out += "Content-Transfer-Encoding: 8bit" + kCrLf + kCrLf;
        out += lines.join(kCrLf) + kCrLf;
    } else {
        out += "Content-Transfer-Encoding: quoted-printable" + kCrLf + kCrLf;
        out += quotedPrintable(lines);
    }

    const QByteArray name = quotedParameter(mail.attachmentName);
    out += kCrLf + "--" + boundary + kCrLf;
    out += "Content-Type: application/octet-stream; name=" + name + kCrLf;
    out += "Content-Transfer-Encoding: base64" + kCrLf;
    out += "Content-Disposition: attachment; filename=" + name + kCrLf + kCrLf;
    // The CR LF that ends the last base64 line also opens the closing delimiter.
    out += attachment.isEmpty() ? kCrLf : base64Lines(attachment);
    out += "--" + boundary + "--" + kCrLf;
    return out;
}

QByteArray randomBoundary()
{
    // Left uninitialized because fillRange overwrites all 16 bytes as four 32-bit numbers.
    QByteArray random(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()),
                                          random.size() / 4);
    // "=_" cannot occur in base64 or quoted-printable output; in 8bit text the 32 random hex
    // digits guard against a match. The "=" requires the quotes composeMail puts around the
    // boundary.
    return "=_Kvaltor_" + random.toHex();
}

} // namespace kv
