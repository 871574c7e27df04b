#include "order/CalcDocument.h"

#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <com/sun/star/awt/SystemDependentXWindow.hpp>
#include <com/sun/star/awt/XSystemDependentWindowPeer.hpp>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XLayoutManager.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/SystemDependent.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <rtl/process.h>

namespace kv {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

void requireTemplate(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw Error(
            QStringLiteral("Не найден шаблон для выгрузки в OpenOffice Calc: «%1»").arg(path));
}

rtl::OUString ascii(const char* text)
{
    return rtl::OUString::createFromAscii(text);
}

// A document loaded hidden gets no menus or toolbars; shown later, its frame stays bare until
// its layout manager is asked for them.
void showFrameBars(const Reference<css::frame::XFrame>& frame)
{
    const Reference<css::beans::XPropertySet> properties(frame, UNO_QUERY);
    if (!properties.is())
        return;
    Reference<css::frame::XLayoutManager> layout;
    properties->getPropertyValue(ascii("LayoutManager")) >>= layout;
    if (!layout.is())
        return;
    for (const char* name :
         {"private:resource/menubar/menubar", "private:resource/toolbar/standardbar",
          "private:resource/toolbar/formatobjectbar", "private:resource/statusbar/statusbar"}) {
        const rtl::OUString element = ascii(name);
        if (!layout->getElement(element).is())
            layout->createElement(element);
        layout->showElement(element);
    }
    layout->setVisible(true);
    layout->doLayout();
}

// Whether the window is one of the desktop's. An office without a screen (started headless, or
// installed without its desktop part) still makes frames and windows, but no system window is
// behind them, so nobody ever sees them; such an office may even abort when told to show one.
bool isOnTheDesktop(const Reference<css::awt::XWindow>& window)
{
    const Reference<css::awt::XSystemDependentWindowPeer> peer(window, UNO_QUERY);
    if (!peer.is())
        return false;
    Sequence<sal_Int8> processId(16);
    rtl_getGlobalProcessId(reinterpret_cast<sal_uInt8*>(processId.getArray()));
#if defined(_WIN32)
    constexpr sal_Int16 system = css::lang::SystemDependent::SYSTEM_WIN32;
#elif defined(__APPLE__)
    constexpr sal_Int16 system = css::lang::SystemDependent::SYSTEM_MAC;
#else
    constexpr sal_Int16 system = css::lang::SystemDependent::SYSTEM_XWINDOW;
#endif
    const Any handle = peer->getWindowHandle(processId, system);
    // X11 and Wayland: the display connection and the window; elsewhere the window's handle.
    if (css::awt::SystemDependentXWindow xWindow; handle >>= xWindow)
        return xWindow.DisplayPointer != 0 || xWindow.WindowHandle != 0;
    sal_Int64 native = 0;
    return (handle >>= native) && native != 0;
}

// For a document that is given up anyway: whatever the office says, the error that made us give
// it up is the one that matters, and the office may be gone already, and the document with it.
void closeQuietly(const Reference<css::lang::XComponent>& document) noexcept
{
    try {
        const Reference<css::util::XCloseable> closeable(document, UNO_QUERY);
        if (closeable.is())
            closeable->close(true);
    } catch (...) {
    }
}

} // namespace

TOOCalc::TOOCalc(const QString& templatePath, const OfficeSettings& office)
{
    requireTemplate(templatePath);
    OfficeConnection connection = connectToOffice(office);
    Context = connection.context;
    ServiceManager = connection.serviceManager;
    IsVisible = false;
    Document.clear();
    OpenDocument(templatePath);
}

TOOCalc::~TOOCalc()
{
    // The document stays open: it is the user's now.
    Sheet.clear();
    Document.clear();
    Desktop.clear();
    ServiceManager.clear();
    Context.clear();
}

void TOOCalc::OpenDocument(const QString& path)
{
    requireTemplate(path);
    const QString context =
        QStringLiteral("Не удалось открыть шаблон «%1» в OpenOffice Calc").arg(path);
    const Reference<css::lang::XComponent> loaded = officeCall(context, [&] {
        Desktop.set(
            ServiceManager->createInstanceWithContext(ascii("com.sun.star.frame.Desktop"), Context),
            UNO_QUERY);
        if (!Desktop.is())
            throw Error(officeUnavailableMessage());
        // Always as a template: the filled document is a new, untitled one, so the user's
        // Save asks for a name instead of writing the order into the program's template, and a
        // second export does not find the file already open and locked by the first.
        const css::beans::PropertyValue arguments[] = {
            MakePropertyValue(QStringLiteral("AsTemplate"), Any(true)),
            MakePropertyValue(QStringLiteral("Hidden"), Any(!IsVisible))};
        try {
            return Desktop->loadComponentFromURL(toOUString(FileNameToURL(path)), ascii("_blank"),
                                                 0,
                                                 Sequence<css::beans::PropertyValue>(arguments, 2));
        } catch (const css::lang::IllegalArgumentException&) {
            // No filter of this office takes the file (an office installed without some of its
            // programs): the same as a file it cannot load.
            return Reference<css::lang::XComponent>();
        }
    });
    if (!loaded.is())
        throw Error(context + QStringLiteral(": файл повреждён, занят другой программой или не "
                                             "является электронной таблицей"));
    const bool isSpreadsheet = officeCall(context, [&] {
        return Reference<css::sheet::XSpreadsheetDocument>(loaded, UNO_QUERY).is();
    });
    if (!isSpreadsheet) {
        // The office opened it in another of its programs, hidden: close it again.
        closeQuietly(loaded);
        throw Error(context + QStringLiteral(": файл не является электронной таблицей"));
    }
    Document = loaded;
    try {
        SelectSheet(1);
    } catch (...) {
        CloseHiddenDocument();
        throw;
    }
}

bool TOOCalc::SelectSheet(int number)
{
    if (!Document.is())
        return false;
    Sheet = officeCall(
        QStringLiteral("Не удалось выбрать лист %1 документа OpenOffice Calc").arg(number), [&] {
            const Reference<css::sheet::XSpreadsheetDocument> spreadsheet(Document,
                                                                          UNO_QUERY_THROW);
            const Reference<css::container::XIndexAccess> sheets(spreadsheet->getSheets(),
                                                                 UNO_QUERY_THROW);
            Reference<css::sheet::XSpreadsheet> selected;
            sheets->getByIndex(number - 1) >>= selected;
            return selected;
        });
    // The office settles the new view before the first write.
    QThread::msleep(50);
    return true;
}

void TOOCalc::SetCellText(const QString& cellName, const QString& text)
{
    if (!Sheet.is())
        return;
    officeCall(
        QStringLiteral("Не удалось записать ячейку %1 в OpenOffice Calc").arg(cellName), [&] {
            const Reference<css::table::XCellRange> range =
                Sheet->getCellRangeByName(toOUString(cellName));
            const Reference<css::table::XCell> cell = range->getCellByPosition(0, 0);
            Reference<css::text::XTextRange>(cell, UNO_QUERY_THROW)->setString(toOUString(text));
        });
}

void TOOCalc::ClearModified()
{
    if (!Document.is() || !Sheet.is())
        return;
    officeCall(
        QStringLiteral("Не удалось снять отметку об изменении документа OpenOffice Calc"),
        [&] { Reference<css::util::XModifiable>(Document, UNO_QUERY_THROW)->setModified(false); });
}

void TOOCalc::SetVisible(bool visible)
{
    if (visible == IsVisible || !Document.is())
        return;
    const QString context = visible ? QStringLiteral("Не удалось показать окно OpenOffice Calc")
                                    : QStringLiteral("Не удалось скрыть окно OpenOffice Calc");
    Reference<css::frame::XFrame> frame;
    Reference<css::awt::XWindow> window;
    const bool onTheDesktop = officeCall(context, [&] {
        const Reference<css::frame::XController> controller =
            Reference<css::frame::XModel>(Document, UNO_QUERY_THROW)->getCurrentController();
        if (controller.is())
            frame = controller->getFrame();
        if (frame.is())
            window = frame->getContainerWindow();
        return isOnTheDesktop(window);
    });
    if (visible && !onTheDesktop) {
        // Nobody could ever see, save or close it, and every new try would add one more.
        CloseHiddenDocument();
        throw Error(context +
                    QStringLiteral(": программа работает без окон (запущена без экрана или "
                                   "установлена без графической части), и выгруженный заказ на "
                                   "экране не появится. Документ закрыт. Завершите эту копию "
                                   "OpenOffice Calc или установите его полную версию и выгрузите "
                                   "заказ снова."));
    }
    // Without a window there is nothing to hide.
    if (window.is()) {
        officeCall(context, [&] {
            window->setVisible(visible);
            if (visible) {
                showFrameBars(frame);
                frame->activate();
                if (const Reference<css::awt::XTopWindow> top(window, UNO_QUERY); top.is())
                    top->toFront();
            }
        });
    }
    IsVisible = visible;
}

void TOOCalc::CloseHiddenDocument() noexcept
{
    if (!Document.is() || IsVisible)
        return;
    closeQuietly(Document);
    Sheet.clear();
    Document.clear();
}

css::beans::PropertyValue TOOCalc::MakePropertyValue(const QString& name, const Any& value)
{
    // The record type is at hand in C++; no reflection service is needed to make one.
    css::beans::PropertyValue property;
    property.Name = toOUString(name);
    if (value.hasValue())
        property.Value = value;
    return property;
}

QString TOOCalc::FileNameToURL(const QString& path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (slashed.left(8).toLower() == QLatin1String("file:///"))
        return slashed;
    // A relative path means the working folder here; a drive letter is absolute already.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
    if (!slashed.startsWith(QLatin1Char('/')) && !drive.match(slashed).hasMatch())
        slashed = QDir::current().absoluteFilePath(slashed);
    if (slashed.startsWith(QLatin1Char('/')))
        slashed.remove(0, 1);
    // Everything but the characters a URL path may hold as they are: a space, '%', '#', '?' or a
    // Cyrillic folder name would otherwise break the URL or change its meaning.
    return QStringLiteral("file:///") +
           QString::fromLatin1(slashed.toUtf8().toPercentEncoding("/:@!$&'()*+,;=~"));
}

} // namespace kv
