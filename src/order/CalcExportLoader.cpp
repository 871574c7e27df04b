#include "order/CalcExportLoader.h"

#include "order/CalcExportModule.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

namespace kv {

namespace {

const QString kOtherWay = QStringLiteral(" Выгрузите заказ в MSExcel.");

CalcExportEntry loadEntry(const QString& moduleFolder)
{
    const QString path = QDir(moduleFolder).filePath(calcModuleFileName());
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("Выгрузка в OpenOffice Calc недоступна: рядом с программой нет "
                                   "модуля выгрузки %1. Переустановите программу.")
                        .arg(calcModuleFileName()) +
                    kOtherWay);
    // The module stays loaded to the end (QLibrary unloads only when told to): its code must
    // not go while the office may call back.
    QLibrary module(path);
    auto entry = reinterpret_cast<CalcExportEntry>(module.resolve(kCalcExportEntryName));
    if (!entry) {
        // The usual cause is an office whose libraries are not installed; the system's text
        // names the missing one for whoever looks at the terminal.
        qWarning("%s", qPrintable(module.errorString()));
        throw Error(QStringLiteral("Выгрузка в OpenOffice Calc недоступна: не удалось загрузить "
                                   "библиотеки офисного пакета. Установите LibreOffice Calc "
                                   "(пакет libreoffice-calc).") +
                    kOtherWay);
    }
    return entry;
}

} // namespace

QString calcModuleFileName()
{
    return QStringLiteral("libkvaltor_calc.so");
}

void exportOrderToCalcThroughModule(const QString& moduleFolder, const CalcOrder& order,
                                    const std::function<void()>& lineWritten)
{
    // Loaded once per folder; a failed load is tried again at the next export (the office may
    // have been installed meanwhile).
    static QHash<QString, CalcExportEntry> loaded;
    CalcExportEntry& entry = loaded[moduleFolder];
    if (!entry)
        entry = loadEntry(moduleFolder);
    QString error;
    if (!entry(order, lineWritten, error))
        throw Error(error);
}

} // namespace kv
