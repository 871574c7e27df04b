// Draws the program's logo (logo.jpg) and icon (icon48.png) into the current folder. Run once
// when the pictures change; the results are kept in the repository:
//   g++ -std=c++20 -fPIC make_logo.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_logo
//   QT_QPA_PLATFORM=offscreen ./make_logo
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

// Blends diagonally from the area's top left corner to its bottom right. The painter is left with
// Qt::NoPen, so callers must set a pen before drawing text, or nothing shows.
void drawBackground(QPainter& painter, const QRect& area, int radius)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor(0, 70, 160));
    gradient.setColorAt(1, QColor(0, 160, 210));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(area, radius, radius);
}

QImage logo()
{
    // RGB32 has no alpha, as JPEG stores none: the corners outside the rounded background stay
    // white.
    QImage image(306, 242, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawBackground(painter, image.rect().adjusted(6, 6, -6, -6), 24);
    painter.setPen(Qt::white);
    // The point size 1 is only a filler: setPixelSize() replaces it, so the text keeps its size in
    // the picture whatever the screen's resolution.
    QFont title(QStringLiteral("DejaVu Sans"), 1, QFont::Black);
    title.setPixelSize(64);
    painter.setFont(title);
    painter.drawText(QRect(0, 40, image.width(), 90), Qt::AlignCenter, QStringLiteral("КВОРД"));
    QFont subtitle(QStringLiteral("DejaVu Sans"), 1, QFont::Bold);
    subtitle.setPixelSize(40);
    painter.setFont(subtitle);
    painter.setPen(QColor(255, 220, 90));
    // Starts at 130, where the title's band (40 + 90) ends, so the two lines never share a band.
    painter.drawText(QRect(0, 130, image.width(), 60), Qt::AlignCenter, QStringLiteral("Сервис"));
    return image;
}

QImage icon()
{
    // The alpha channel keeps the corners around the rounded square transparent, and PNG preserves
    // it.
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawBackground(painter, image.rect().adjusted(1, 1, -1, -1), 9);
    QFont letter(QStringLiteral("DejaVu Sans"), 1, QFont::Black);
    letter.setPixelSize(34);
    painter.setFont(letter);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("К"));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before logo() and icon() run, since drawing text needs its font support.
    QGuiApplication application(argc, argv);
    // A failed logo stops the chain: the icon is then not drawn and the exit code is 1.
    const bool saved = logo().save(QStringLiteral("logo.jpg"), "JPG", 90) &&
                       icon().save(QStringLiteral("icon48.png"), "PNG");
    return saved ? 0 : 1;
}
