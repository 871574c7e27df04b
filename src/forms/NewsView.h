#pragma once

#include "catalogue/FileIdentity.h"

#include <QPointer>
#include <QString>
#include <QTextDocument>

#include <optional>

class QTextEdit;

namespace kv {

struct RtfDocument;

// Text that Qt has to lay out without a break opportunity costs time that grows with the
// square of its length (a megabyte: a minute): a longer stretch goes on in a new paragraph.
inline constexpr qsizetype kMaxNewsUnbrokenRun = 4096;

// Shows the news file in the view, replacing what it showed. A file that starts with "{\rtf"
// is read as rich text (bold, italic, underline, sizes, fonts, colours, alignment); any other
// file is Windows-1251 plain text in the view's own font. What lies beyond the bounds of
// RtfReader.h (input bytes, characters shown; for plain text kMaxRtfText bytes) is left out,
// and a closing note says so. The news shows from its start; Qt lays out what is not in view
// in steps after this returns. The view should be an OfflineTextBrowser:
// nothing the text refers to is ever loaded. Throws Error "Не удалось прочитать файл …" when
// the file is missing or unreadable; the view then keeps what it showed.
void loadNews(QTextEdit& view, const QString& path);

// The document of the rich text, built into document (emptied first).
void fillNewsDocument(QTextDocument& document, const RtfDocument& news);

// The news shown in a view, read and laid out once per version of the file: a page change
// with the file unchanged costs a look at the file, not another reading and layout of up to
// a megabyte of text.
class NewsView
{
public:
    // As loadNews, unless the view still shows this version of the file. A missing or
    // unreadable file throws also then, as at every page change.
    void show(QTextEdit& view, const QString& path);

private:
    bool showsStill(const QTextEdit& view, const FileIdentity& file) const;

    std::optional<FileIdentity> m_file; // the version shown, once it can be told from the next
    QPointer<QTextDocument> m_document;
    int m_revision = -1; // the document as loaded, not changed by anyone since
};

} // namespace kv
