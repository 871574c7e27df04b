#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace kv {

// Bounds of the reader. The news comes from the network, so every one of them is enforced;
// what lies beyond is dropped and the document is marked truncated.
inline constexpr qsizetype kMaxRtfInput = 4 * 1024 * 1024; // bytes read
inline constexpr qsizetype kMaxRtfText = 1024 * 1024;      // characters made
inline constexpr qsizetype kMaxRtfPieces = 100'000;        // runs and paragraphs made
inline constexpr int kMaxRtfGroupDepth = 64; // deeper groups are dropped with what they hold

struct RtfColor
{
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
    friend bool operator==(const RtfColor&, const RtfColor&) = default;
};

struct RtfCharFormat
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;                // \fsN; 24 (12 pt) when not given
    QString fontFamily;                 // from the font table; empty: the reader's default
    std::optional<RtfColor> color;      // \cfN; none: automatic
    std::optional<RtfColor> background; // \highlightN, \cbN
    friend bool operator==(const RtfCharFormat&, const RtfCharFormat&) = default;
};

struct RtfRun
{
    QString text; // \line is U+2028, \tab is '\t'
    RtfCharFormat format;
};

enum class RtfAlignment
{
    Left,
    Center,
    Right,
    Justify
};

struct RtfParagraph
{
    RtfAlignment alignment = RtfAlignment::Left;
    std::vector<RtfRun> runs; // adjacent runs differ in format; none are empty
};

struct RtfDocument
{
    std::vector<RtfParagraph> paragraphs;
    bool truncated = false; // a bound was reached: the text ends early
};

// Reads rich text into paragraphs of formatted runs. Never fails: what it does not know it
// skips (pictures, objects, headers, footers, style sheets, field instructions, every
// {\* ...} group), and a file that ends early gives the text read so far. \'xx bytes are
// decoded with the code page of the font in use (\fcharset, \cpg) or of the document
// (\ansicpg), Windows-1251 unless DOS 866 is named. Never refers to anything outside.
RtfDocument readRtf(QByteArrayView bytes);

} // namespace kv
