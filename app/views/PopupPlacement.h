#pragma once

#include <QRect>
#include <QSize>

class PLCStructure;
class QWidget;

// Where the popup editors of the parameter table appear: as a window-modal
// dialog beside the edited cell (right of its decoration), titled with the
// structure's name and title, and moved back onto the screen where it would
// pass the screen's right or bottom edge.
namespace PopupPlacement {

enum ScreenArea { ScreenGeometry, AvailableGeometry };

// The top-left corner for a window of `size` placed at `wanted`, kept inside
// `screen` on the right and at the bottom.
QPoint keepOnScreen(const QPoint& wanted, const QSize& size, const QRect& screen);

// Turns `popup` (still a hidden, disabled child of the table's viewport) into
// the shown, enabled dialog.
void show(QWidget* popup, const QRect& cellRect, const QSize& decorationSize, const PLCStructure* structure,
          ScreenArea area);

} // namespace PopupPlacement
