#pragma once

#include <QString>

#include <functional>

namespace kv {

class TextGrid;
struct OfficeSettings;

// What the Calc export writes into the spreadsheet template.
struct CalcOrder
{
    QString templatePath; // the template file, an absolute path
    const TextGrid* grid; // the order grid: row 0 the titles, rows 1 to n the lines
    QString totalText;    // the text of the total label, without " руб"
    QString org;          // the customer's organisation
};

// Opens the template in the office suite as a hidden document, writes the lines, the total
// row and the note of when and for whom it was made into its first sheet, marks it not
// modified and shows its window (showWindow false keeps it hidden, for a headless office).
// lineWritten runs once for every line, before the line is written. Throws Error with a clear
// Russian message when the office cannot be reached, the template is missing, a load or a
// write fails, or the window is to be shown by an office that can show none (then the hidden
// document is closed).
void exportOrderToCalc(const CalcOrder& order, const std::function<void()>& lineWritten,
                       bool showWindow = true);
// The same with the office reached through the given settings (the one above uses
// defaultOfficeSettings()).
void exportOrderToCalc(const CalcOrder& order, const std::function<void()>& lineWritten,
                       bool showWindow, const OfficeSettings& office);

} // namespace kv
