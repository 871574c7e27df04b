#pragma once

// The entry point of the Calc export module (kvaltor_calc), as the program resolves it.

#include <QString>

#include <functional>

namespace kv {

struct CalcOrder;

// exportOrderToCalc with the office reached as the program reaches it. Returns false with the
// Error's message in error when the export fails; other exceptions pass through.
using CalcExportEntry = bool (*)(const CalcOrder& order, const std::function<void()>& lineWritten,
                                 QString& error);
inline constexpr char kCalcExportEntryName[] = "kvaltorExportOrderToCalc";

} // namespace kv
