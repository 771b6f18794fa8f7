// Placing top-level windows: within the screen's available area and in its centre.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// What a window frame is taken to add around a window's client area before the window system
// has said (the window has not been shown yet): room for a title bar and thin borders.
constexpr QMargins kFrameAllowance(4, 32, 4, 4);

// The client size a window gets: the wanted size, made smaller where the window with its frame
// would not fit in the available area (never below 1 x 1).
QSize FittedClientSize(const QSize& wanted, const QRect& available, const QMargins& frame);
// Where a window's frame goes to stand in the centre of the available area; a frame larger than
// the area keeps its top left corner inside it.
QPoint CentredFramePosition(const QSize& client, const QRect& available, const QMargins& frame);

// The available area of the screen the window is on (the primary screen for a window that is not
// placed yet); an empty rectangle without a screen.
QRect AvailableArea(const QWidget* window);
// The frame the window system puts around the window, or kFrameAllowance while it has not said.
QMargins FrameMargins(const QWidget* window);

// Sizes the top-level window's client area to the wanted size as far as the screen allows, caps
// its minimum size at what the screen can show (scroll areas inside take the rest), and places
// it in the centre of the screen.
void FitAndCentre(QWidget* window, const QSize& wanted);
// Places the top-level window at its present size in the centre of the screen.
void CentreOnScreen(QWidget* window);
