#pragma once

#include <QString>

namespace kv {

// What the customer entered in the assortment request form of the service tab, as shown
// when the request is sent. The note keeps its own line breaks ("\n").
struct AssortmentRequest
{
    QString organisation; // lborg
    QString mailbox;      // lbmail
    QString city;         // lbcity
    QString goodsName;    // lbnaim
    QString maker;        // lbproiz
    QString partNumber;   // lbpart
    QString frequency;    // lbperiod
    QString volume;       // lbobem
    QString note;         // reprime4
};

} // namespace kv
