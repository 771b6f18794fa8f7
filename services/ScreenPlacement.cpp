/*
 * Computes a window's client size and frame position from the screen's available area and the
 * frame margins, then applies them. FitAndCentre and CentreOnScreen both take the area from
 * AvailableArea and the margins from FrameMargins, which falls back to kFrameAllowance until the
 * window is shown. FittedClientSize and CentredFramePosition do only the arithmetic and take no
 * widget.
 */
#include "services/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QSize FittedClientSize(const QSize& wanted, const QRect& available, const QMargins& frame)
{
    // Example: a 1920 x 1040 area with the 4, 32, 4, 4 allowance leaves 1912 x 1004 for the
    // client, so a wanted 784 x 472 stays as it is.
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom();
    return QSize(std::max(1, std::min(wanted.width(), roomWidth)), std::max(1, std::min(wanted.height(), roomHeight)));
}

QPoint CentredFramePosition(const QSize& client, const QRect& available, const QMargins& frame)
{
    const int frameWidth = client.width() + frame.left() + frame.right();
    const int frameHeight = client.height() + frame.top() + frame.bottom();
    // A frame larger than the area gives a negative half, held at 0 so the frame starts at the
    // area's left or top edge.
    const int x = available.x() + std::max(0, (available.width() - frameWidth) / 2);
    const int y = available.y() + std::max(0, (available.height() - frameHeight) / 2);
    return QPoint(x, y);
}

QRect AvailableArea(const QWidget* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins FrameMargins(const QWidget* window)
{
    if (!window || !window->isVisible()) return kFrameAllowance;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    // A window system that draws no frame, or has not said yet, gives none.
    return margins.isNull() ? kFrameAllowance : margins;
}

void FitAndCentre(QWidget* window, const QSize& wanted)
{
    const QRect available = AvailableArea(window);
    if (available.isEmpty()) {
        window->resize(wanted);
        return;
    }
    const QMargins frame = FrameMargins(window);
    const QSize client = FittedClientSize(wanted, available, frame);
    // A minimum larger than the screen would push the window's edges off it.
    const QSize room = FittedClientSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), available, frame);
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (minimum.width() > room.width() || minimum.height() > room.height()) window->setMinimumSize(minimum.boundedTo(room));
    window->resize(client);
    // The position uses the size after resize, which the minimum size or the window system may
    // have made differ from client.
    window->move(CentredFramePosition(window->size(), available, frame));
}

void CentreOnScreen(QWidget* window)
{
    const QRect available = AvailableArea(window);
    if (available.isEmpty()) return;
    window->move(CentredFramePosition(window->size(), available, FrameMargins(window)));
}
