#include "app/KvaltorApplication.h"
#include "app/MainF1.h"
#include "app/WheelToKey.h"
#include "app/fmaboutU.h"
#include "app/fmlegendU.h"
#include "config/FmSettings.h"
#include "net/FmInet1.h"
#include "order/FmExportU.h"
#include "order/Unit2.h"
#include "order/Unit3.h"

#include <QDir>

int main(int, char**)
{
    // The program reads no command-line arguments, Qt's own options included.
    int qtArgc = 1;
    char programName[] = "Kvaltor";
    char* qtArgv[] = {programName, nullptr};
    kv::KvaltorApplication application(qtArgc, qtArgv);

    // The program's files live beside it; a desktop launcher may start it anywhere else.
    const QString dataDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QDir::setCurrent(dataDir);

    kv::TForm1 form1(dataDir);
    kv::TForm2 form2;
    kv::TForm3 form3;
    kv::TForm4 form4;
    kv::TFmAbout1 fmAbout1;
    kv::TFormSettings formSettings;
    kv::TFormExport formExport;
    kv::Tfmlegend fmlegend;
    form1.setWindows({&form2, &form3, &form4, &fmAbout1, &formSettings, &formExport, &fmlegend});

    kv::WheelToKey wheelToKey;
    application.installEventFilter(&wheelToKey);

    form1.show();
    return application.exec();
}
