#pragma once

#include <QString>

namespace kv {

// Fields of the price table that the program reads by name.
inline const QString kCategoryField = QStringLiteral("VidTovar");
inline const QString kCodeField = QStringLiteral("TovarSCod");
inline const QString kNameField = QStringLiteral("TovarName");
inline const QString kUnitField = QStringLiteral("TovarEdini");
inline const QString kStockField = QStringLiteral("OtdelOst");

} // namespace kv
