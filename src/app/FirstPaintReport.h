#pragma once

class QAbstractItemView;

namespace kv {

// A diagnostic for measuring the start: when the environment variable
// KVALTOR_REPORT_FIRST_PAINT names a file (a FIFO, typically), the line "first rows painted" is
// written there once, right after the view has first painted rows. Nothing happens without it.
void reportFirstRowsPainted(QAbstractItemView& view);

} // namespace kv
