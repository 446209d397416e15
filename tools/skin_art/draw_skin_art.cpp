// Draws the program's icon and the skin's small pictures into the skin folder: draw_skin_art
// SKIN_DIR The pictures are made here rather than taken from anywhere, so they can be redrawn at
// any size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&, double side)>;

bool Save(const QString& path, int side, const Drawing& draw) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, side);
    }
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A photo card (sky, sun, two hills) on a blue tile, with an orange round arrow: photo in,
// photo out.
void AppIcon(QPainter& p, double s) {
    QRectF tile(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    QLinearGradient bg(tile.topLeft(), tile.bottomRight());
    bg.setColorAt(0, QColor("#3aa0ff"));
    bg.setColorAt(1, QColor("#1f5fd6"));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);

    QRectF card(s * 0.2, s * 0.22, s * 0.56, s * 0.46);
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, s * 0.05, s * 0.05);
    QRectF picture = card.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04);
    p.save();
    p.setClipRect(picture);
    p.setBrush(QColor("#d9ecff"));
    p.drawRect(picture);
    p.setBrush(QColor("#ffc53d"));
    p.drawEllipse(
        QPointF(picture.left() + picture.width() * 0.72, picture.top() + picture.height() * 0.3),
        s * 0.05, s * 0.05);
    QPainterPath hills;
    hills.moveTo(picture.bottomLeft());
    hills.lineTo(picture.left() + picture.width() * 0.35, picture.top() + picture.height() * 0.4);
    hills.lineTo(picture.left() + picture.width() * 0.6, picture.top() + picture.height() * 0.75);
    hills.lineTo(picture.left() + picture.width() * 0.78, picture.top() + picture.height() * 0.55);
    hills.lineTo(picture.bottomRight());
    hills.closeSubpath();
    p.setBrush(QColor("#2f9e62"));
    p.drawPath(hills);
    p.restore();

    // The round arrow on an orange badge at the lower right.
    QPointF centre(s * 0.7, s * 0.7);
    double r = s * 0.2;
    p.setBrush(QColor("#ff8a1f"));
    p.setPen(QPen(Qt::white, s * 0.025));
    p.drawEllipse(centre, r, r);
    QPen arrow(Qt::white, s * 0.04, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    double a = r * 0.55;
    QRectF arc(centre.x() - a, centre.y() - a, 2 * a, 2 * a);
    p.drawArc(arc, 30 * 16, 250 * 16);
    // Head at the arc's start (30 degrees), pointing along the turn.
    QPointF tip(centre.x() + a * std::cos(M_PI / 6), centre.y() - a * std::sin(M_PI / 6));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QPolygonF head;
    head << tip + QPointF(-s * 0.055, -s * 0.005) << tip + QPointF(s * 0.04, -s * 0.04)
         << tip + QPointF(s * 0.03, s * 0.06);
    p.drawPolygon(head);
}

// The tick of a checked box: white on the accent fill the style sheet gives the box.
void CheckMark(QPainter& p, double s) {
    QPen pen(Qt::white, s * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPolygonF tick;
    tick << QPointF(s * 0.2, s * 0.52) << QPointF(s * 0.42, s * 0.74) << QPointF(s * 0.8, s * 0.3);
    p.drawPolyline(tick);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_skin_art SKIN_DIR\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QDir skin(QString::fromLocal8Bit(argv[1]));
    if (!skin.mkpath("icons")) return 1;
    struct Picture {
        const char* name;
        int side;
        Drawing draw;
    };
    // Icon 107 is the program's: the window and the tray icon. The tick fills the 12-pixel
    // inside of a check box's indicator.
    const Picture pictures[] = {
        {"icons/107.png", 256, AppIcon},
        {"icons/check.png", 12, CheckMark},
    };
    bool ok = true;
    for (const Picture& picture : pictures) {
        ok = Save(skin.filePath(picture.name), picture.side, picture.draw) && ok;
    }
    return ok ? 0 : 1;
}
