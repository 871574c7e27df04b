// The news reader on arbitrary bytes: it must never crash, hang or overrun, and what it
// returns must keep the reader's promises.
#include "net/RtfReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kv::RtfDocument document =
        kv::readRtf(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    qsizetype characters = 0;
    qsizetype pieces = 0;
    for (const kv::RtfParagraph& paragraph : document.paragraphs) {
        ++pieces;
        const kv::RtfRun* previous = nullptr;
        for (const kv::RtfRun& run : paragraph.runs) {
            ++pieces;
            // Runs are never empty and neighbours differ in format.
            if (run.text.isEmpty() || (previous && previous->format == run.format))
                std::abort();
            if (run.format.halfPoints < 2 || run.format.halfPoints > 1000)
                std::abort();
            // No control characters but the tab: a line end would split the paragraph.
            for (const QChar c : run.text) {
                if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                    std::abort();
            }
            characters += run.text.size();
            previous = &run;
        }
    }
    // The last paragraph is not counted by the reader when \par did not end it.
    if (characters > kv::kMaxRtfText || pieces > kv::kMaxRtfPieces + 1)
        std::abort();
    return 0;
}
