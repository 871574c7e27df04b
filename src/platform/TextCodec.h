#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace kv {

// Single-byte code pages the program meets: its own files are Windows-1251,
// dBASE tables may also be DOS cp866.
enum class CodePage
{
    Windows1251,
    Dos866
};

// Byte -> UTF-16 table of a code page, built once; used where decoding must be fast.
const std::array<char16_t, 256>& codePageTable(CodePage page);

QString decodeText(QByteArrayView bytes, CodePage page = CodePage::Windows1251);
// Characters the code page lacks become '?'.
QByteArray encodeText(const QString& text, CodePage page = CodePage::Windows1251);

// Lines of a Windows-1251 text: split on CR LF, also on a lone LF. A final line end
// does not make an extra empty line.
QStringList splitLines(const QString& text);
// Lines joined with CR LF, every line (the last one included) ending with it.
QByteArray joinLinesCp1251(const QStringList& lines);

// The file's bytes, at most limit of them (all for a negative limit). Throws Error
// "Не удалось прочитать файл …" when the file cannot be read.
QByteArray readFileBytes(const QString& path, qint64 limit = -1);
// "Не удалось прочитать файл <path>: <reason>", as every reader of a file says it.
Error unableToRead(const QString& path, const QString& reason);
// Whole file as Windows-1251 lines. Throws Error "Не удалось прочитать файл …" when the
// file cannot be read.
QStringList readLinesCp1251(const QString& path);
// Writes the lines (CR LF, Windows-1251) atomically; throws as writeFileAtomically.
void writeLinesCp1251(const QString& path, const QStringList& lines);

} // namespace kv
