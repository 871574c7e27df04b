#pragma once

#include "order/OfficeConnection.h"

#include <QString>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace kv {

// A spreadsheet document in OpenOffice/LibreOffice Calc, opened hidden from a template and
// written cell by cell. The object owns only its references: destroying it leaves the document
// open in the office, for the user. Every failure is an Error with a Russian message.
class TOOCalc
{
public:
    // Reaches the office (started when none runs) and opens the template hidden, with its first
    // sheet selected. A missing template is reported before the office is bothered.
    explicit TOOCalc(const QString& templatePath,
                     const OfficeSettings& office = defaultOfficeSettings());
    ~TOOCalc();
    TOOCalc(const TOOCalc&) = delete;
    TOOCalc& operator=(const TOOCalc&) = delete;

    void OpenDocument(const QString& path);
    // Sheet number from 1. False when there is no document.
    bool SelectSheet(int number);
    // Writes the text as a string (no number or formula recognition) into the named cell,
    // such as "B2"; nothing without a sheet.
    void SetCellText(const QString& cellName, const QString& text);
    void ClearModified();
    // Showing the window also brings up the menus and toolbars and raises it. An office that
    // can put no window on the screen (one without a display) closes the document instead, and
    // the Error says so.
    void SetVisible(bool visible);
    // Closes the document while it is still hidden, so an export that failed half-way leaves
    // nothing behind that the user could neither see nor close.
    void CloseHiddenDocument() noexcept;

    static css::beans::PropertyValue MakePropertyValue(const QString& name,
                                                       const css::uno::Any& value);
    // "C:\Orders\t.xls" -> "file:///C:/Orders/t.xls", "/home/u/t.xls" -> "file:///home/u/t.xls";
    // characters a URL cannot hold are percent-encoded (UTF-8); a file URL stays as it is.
    static QString FileNameToURL(const QString& path);

    const css::uno::Reference<css::lang::XComponent>& document() const { return Document; }
    const css::uno::Reference<css::sheet::XSpreadsheet>& sheet() const { return Sheet; }
    bool isVisible() const { return IsVisible; }

private:
    css::uno::Reference<css::uno::XComponentContext> Context;
    css::uno::Reference<css::lang::XMultiComponentFactory> ServiceManager;
    css::uno::Reference<css::lang::XComponent> Document;
    css::uno::Reference<css::frame::XDesktop2> Desktop;
    css::uno::Reference<css::sheet::XSpreadsheet> Sheet;
    bool IsVisible = false;
};

} // namespace kv
