#include "LinePlotter.h"

#include <QPainter>

void LinePlotter::breakLine()
{
    flush();
    if (m_points.size() == 1) {
        m_painter.drawPoint(m_points.first());
    } else if (m_points.size() > 1) {
        m_painter.drawPolyline(m_points.constData(), m_points.size());
    }
    m_points.clear();
}
