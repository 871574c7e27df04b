#pragma once

// What the benchmarks of the catalogue window share: the application as the program runs it
// (offscreen unless a display is asked for, Russian locale, messages printed instead of shown)
// and a data folder with a demo price list of a given size.
#include "config/IniFile.h"
#include "demo/DemoPriceList.h"
#include "forms/MessageBox.h"

#include <QApplication>
#include <QLocale>
#include <QString>

#include <cstdio>

namespace kv::bench {

// Before the QApplication is made.
inline void useOffscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Once the QApplication stands.
inline void runAsTheProgramDoes()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    setMessageInterceptor([](const ShownMessage& message) {
        std::fprintf(stderr, "message: %s\n", qPrintable(message.text));
        return QMessageBox::Ok;
    });
}

// dataDir with a trailing separator: a customer profile and price.dbf of rowCount demo goods.
inline void layOutCatalogueFolder(const QString& dataDir, int rowCount)
{
    const QString profile = dataDir + QStringLiteral("key.sir");
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Org"),
                    QStringLiteral("Бенчмарк"));
    ini::writeValue(profile, QStringLiteral("Options"), QStringLiteral("Col"),
                    QStringLiteral("Price03"));
    demo::DemoPriceOptions options;
    options.rows = rowCount;
    demo::writeDemoPriceList(dataDir + QStringLiteral("price.dbf"), options);
}

} // namespace kv::bench
