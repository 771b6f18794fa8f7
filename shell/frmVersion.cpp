/*
 * Builds the about box in code: a fixed-size dialog with two Arial labels, an OK button and two
 * logo labels whose pixmaps are painted at run time. ImgPexta and the OK button are hidden after
 * construction, so Image1 and the two labels are what shows. The OK slot runs the close through
 * dialogs::RunGuarded.
 */
#include "shell/frmVersion.h"

#include "services/Dialogs.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// The size is set in pixels, not points, so the text keeps to the dialog's fixed pixel geometry
// whatever the screen's DPI.
QFont ArialPx(int pixels, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The maker's logo, drawn: the name on a dark band.
QPixmap DrawLogo(int width, int height)
{
    QPixmap pixmap(width, height);
    // The transparent fill keeps the corners outside the rounded band clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1F, 0x3A, 0x68));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, width, height), 8, 8);
    p.setPen(Qt::white);
    // The text is half the band's height, using integer division: Image1's 61 pixels give 30.
    p.setFont(ArialPx(height / 2, true));
    p.drawText(QRect(0, 0, width, height), Qt::AlignCenter, QStringLiteral("RaLVO"));
    return pixmap;
}

QLabel* MakeImage(QWidget* parent, const char* name, QRect geometry)
{
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    image->setGeometry(geometry);
    // The pixmap is drawn at the geometry's own size, so it fits the label as made; scaled
    // contents stretch it if the label is later resized.
    image->setScaledContents(true);
    image->setAttribute(Qt::WA_TranslucentBackground);
    image->setPixmap(DrawLogo(geometry.width(), geometry.height()));
    return image;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QPoint at)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(ArialPx(15, true));
    label->move(at);
    label->setMinimumWidth(300);
    return label;
}

}  // namespace

TForm_Version::TForm_Version(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_Version"));
    // A dialog frame with only the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(ArialPx(11, false));
    setFixedSize(561, 85);

    Lbl_Version = MakeLabel(this, "Lbl_Version", QPoint(242, 22));
    Lbl_Copyright = MakeLabel(this, "Lbl_Copyright", QPoint(242, 47));
    Lbl_Copyright->setText(QStringLiteral("Copyright (C) RaLVO. All rights reserved."));

    Btn_OK = new QPushButton(QStringLiteral("OK"), this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_OK->setGeometry(416, 43, 128, 36);
    // Not auto-default, so the button does not become the dialog's default when it has focus.
    Btn_OK->setAutoDefault(false);
    connect(Btn_OK, &QPushButton::clicked, this, &TForm_Version::Btn_OKClick);

    Image1 = MakeImage(this, "Image1", QRect(25, 12, 199, 61));
    // ImgPexta overlaps Image1 and carries the same drawn logo; it is hidden below.
    ImgPexta = MakeImage(this, "ImgPexta", QRect(17, 17, 199, 62));

    // The box is closed with the window's close button.
    ImgPexta->hide();
    Btn_OK->hide();
}

void TForm_Version::Btn_OKClick()
{
    dialogs::RunGuarded([this] { close(); });
}
