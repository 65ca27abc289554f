// Draws the demo's introduction pictures: a cheque scanner with a cheque going through it
// (CorvanIntro.jpg) and the demo's logo (DemoLogoOmnel.jpg).
//
//   demo_pictures <picture file> <logo file>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QImage Picture() {
    QImage image(800, 800, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(236, 242, 250));
    sky.setColorAt(1, QColor(190, 205, 228));
    p.fillRect(image.rect(), sky);

    // The scanner: a low body with its track slot and feeder.
    QPainterPath body;
    body.addRoundedRect(QRectF(110, 420, 580, 190), 28, 28);
    QLinearGradient metal(0, 420, 0, 610);
    metal.setColorAt(0, QColor(92, 100, 116));
    metal.setColorAt(1, QColor(44, 48, 58));
    p.fillPath(body, metal);
    p.fillRect(QRectF(150, 455, 500, 14), QColor(20, 22, 28));
    p.setBrush(QColor(70, 200, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(640, 570), 9, 9);

    // A cheque leaving the track, turned a little.
    p.save();
    p.translate(400, 360);
    p.rotate(-6);
    const QRectF cheque(-230, -110, 460, 200);
    p.setBrush(QColor(250, 248, 236));
    p.setPen(QPen(QColor(150, 140, 110), 2));
    p.drawRect(cheque);
    p.setPen(QPen(QColor(120, 130, 150), 2));
    for (int y = -60; y <= 20; y += 40) p.drawLine(QPointF(-200, y), QPointF(120, y));
    QFont mono("DejaVu Sans Mono", 20, QFont::Bold);
    p.setFont(mono);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRectF(-215, 50, 430, 36), Qt::AlignCenter, ":021000021: 1234567890< 0123");
    p.restore();

    QFont title("DejaVu Sans", 44, QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(36, 52, 90));
    p.drawText(QRectF(0, 650, 800, 80), Qt::AlignCenter, "Corvan OmnelDemo");
    QFont line("DejaVu Sans", 20);
    p.setFont(line);
    p.drawText(QRectF(0, 720, 800, 40), Qt::AlignCenter, "cheque and document scanners");
    return image;
}

QImage Logo() {
    QImage image(488, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(36, 52, 90));
    p.drawEllipse(QRectF(16, 36, 128, 128));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(48, 68, 64, 64));
    p.setBrush(QColor(70, 160, 220));
    p.drawRect(QRectF(72, 20, 16, 160));
    QFont font("DejaVu Sans", 48, QFont::Bold);
    p.setFont(font);
    p.setPen(QColor(36, 52, 90));
    p.drawText(QRectF(160, 30, 320, 90), Qt::AlignLeft | Qt::AlignVCenter, "Omnel");
    QFont small("DejaVu Sans", 30);
    p.setFont(small);
    p.setPen(QColor(70, 160, 220));
    p.drawText(QRectF(164, 110, 320, 60), Qt::AlignLeft | Qt::AlignVCenter, "Demo");
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_pictures <picture file> <logo file>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    if (!Picture().save(argv[1], "JPG", 90) || !Logo().save(argv[2], "JPG", 90)) {
        std::fprintf(stderr, "demo_pictures: the pictures could not be written\n");
        return 1;
    }
    return 0;
}
