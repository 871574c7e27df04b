#pragma once

#include <QString>

class QTextDocument;
class QTextEdit;

namespace kv {

struct RtfDocument;

// Shows the news file in the view, replacing what it showed. A file that starts with "{\rtf"
// is read as rich text (bold, italic, underline, sizes, fonts, colours, alignment); any other
// file is Windows-1251 plain text in the view's own font. What lies beyond the bounds of
// RtfReader.h (input bytes, characters shown; for plain text kMaxRtfText bytes) is left out,
// and a closing note says so. The view should be an OfflineTextBrowser:
// nothing the text refers to is ever loaded. Throws Error "Не удалось прочитать файл …" when
// the file is missing or unreadable; the view then keeps what it showed.
void loadNews(QTextEdit& view, const QString& path);

// The document of the rich text, built into document (emptied first).
void fillNewsDocument(QTextDocument& document, const RtfDocument& news);

} // namespace kv
