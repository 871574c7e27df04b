// The main window's part of the price-list update and the news tab.

#include "forms/MainWindow.h"

#include "catalogue/CatalogueQuery.h"
#include "config/Configuration.h"
#include "forms/ErrorHandler.h"
#include "forms/NewsView.h"
#include "forms/TransferDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>

namespace kv {

void TForm1::setWindows(const AppWindows& windows)
{
    m_windows = windows;
    // The dialog is made at its first use, so its links back to this window wait for that moment.
    m_windows.transferDialog.whenMade([this](TForm4& dialog) {
        dialog.setPriceListWindow(this);
        dialog.setOrderMailWindow(this);
    });
}

void TForm1::connectUpdateHandlers()
{
    connect(BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
    connect(PageControl1, &QTabWidget::currentChanged, this,
            guarded([this] { PageControl1Change(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
}

void TForm1::BitBtn1Click()
{
    TForm4& question = *m_windows.transferDialog;
    question.ask(QStringLiteral("Обновить прайс-лист?"), question.BitBtn1);
    // Whatever happened in the dialog, the label shows the stamp now on disk.
    Label7->setText(readPriceListStamp(m_state.dataDir, QStringLiteral("00")).shown());
}

void TForm1::closeCatalogue()
{
    // Noted before close(), after which isOpen() would say false; reopenCatalogue() goes by this
    // value, so a catalogue that was closed before stays closed.
    m_catalogueOpenBeforeUpdate = Query1->isOpen();
    Query1->close();
}

void TForm1::reopenCatalogue()
{
    if (m_catalogueOpenBeforeUpdate)
        Query1->open();
}

void TForm1::showNewPriceList()
{
    bindCatalogue();
    // The filter controls keep what they show; the grid shows the whole new list until the
    // user changes one of them.
    openFullCatalogue();
    CheckBox1->setEnabled(true);
    Edit1->setEnabled(true);
    BitBtn1->show();
    BitBtn4->show();
    BitBtn2->setEnabled(true);
    DBGrid1->setEnabled(true);
    // The order grid stays disabled until the order editor emits gridEnabled, which
    // connectOrderHandlers() answers by enabling it.
    StringGrid1->setEnabled(false);
}

QString TForm1::newsFilePath() const
{
    // Nothing is put between the two parts, so dataDir must already end in a separator: "data/"
    // gives "data/news.spr".
    return m_state.dataDir + QStringLiteral("news.spr");
}

void TForm1::showNews()
{
    m_news.show(*RichEdit1, newsFilePath());
}

void TForm1::startNewsBlinking()
{
    Timer1->start();
}

// Runs on a change to whichever page, not just the news, and each time puts the profile's
// organisation back into the request form.
void TForm1::PageControl1Change()
{
    showNews();
    lborg->setText(m_state.profile.org);
    Timer1->stop();
    // The timer may stop while the tab is highlighted, so the normal colour is put back
    // explicitly.
    setNewsTabHighlighted(false);
}

void TForm1::Timer1Timer()
{
    // Each tick flips the state, so one full blink takes two timer intervals.
    setNewsTabHighlighted(!m_newsTabHighlighted);
}

void TForm1::setNewsTabHighlighted(bool highlighted)
{
    m_newsTabHighlighted = highlighted;
    QTabBar* tabs = PageControl1->tabBar();
    // An invalid QColor makes the tab bar draw the text in its normal colour again.
    const QColor colour = highlighted ? palette().color(QPalette::Highlight) : QColor();
    tabs->setTabTextColor(PageControl1->indexOf(TabSheet5), colour);
}

} // namespace kv
