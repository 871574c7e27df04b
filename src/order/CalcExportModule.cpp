#include "order/CalcExportModule.h"

#include "order/CalcOrderExport.h"
#include "platform/Error.h"

// The error goes back as text: an exception object made in here is not one to rely on in the
// program, which has its own copy of the type.
extern "C" Q_DECL_EXPORT bool kvaltorExportOrderToCalc(const kv::CalcOrder& order,
                                                       const std::function<void()>& lineWritten,
                                                       QString& error)
{
    static_assert(std::is_same_v<decltype(&kvaltorExportOrderToCalc), kv::CalcExportEntry>);
    try {
        kv::exportOrderToCalc(order, lineWritten);
        return true;
    } catch (const kv::Error& e) {
        error = e.message();
        return false;
    }
}
