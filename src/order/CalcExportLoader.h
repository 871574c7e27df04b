#pragma once

#include <QString>

#include <functional>

namespace kv {

struct CalcOrder;

// The file of the Calc export module, which lies in the program's folder.
QString calcModuleFileName();

// exportOrderToCalc (order/CalcOrderExport.h) through the module in moduleFolder, loaded at the
// first call and kept: the office's libraries come into the program only then. Throws Error with
// a clear Russian message when the module is missing or cannot be loaded (the office's own
// libraries missing), as well as all the export's own.
void exportOrderToCalcThroughModule(const QString& moduleFolder, const CalcOrder& order,
                                    const std::function<void()>& lineWritten);

} // namespace kv
