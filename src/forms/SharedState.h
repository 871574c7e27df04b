#pragma once

#include "config/Configuration.h"
#include "order/CurrentItem.h"

#include <QString>

namespace kv {

// The run-time state the main window holds for every window of the program. Created empty,
// filled at start-up; nothing of it is saved at exit.
struct SharedState
{
    QString dataDir; // with a trailing separator
    CustomerProfile profile;
    QString priceColumn;
    QString priceTableName;
    int highlightDays = 0;
    QString orderTotal;
    int adminKeyPosition = 1; // 1 to 5 in the administrator key sequence
    CurrentItem currentItem;
    int confirmFlag = 0; // the delete dialog's answer: 1 yes, 0 no
    bool categoryListing = false;
    QString questionText;
};

} // namespace kv
