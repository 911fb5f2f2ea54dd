#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

// The chart library's font names ("arial.ttf", "arialbd.ttf", ...) mapped to
// the Liberation fonts of the same metrics, sized in points at 96 dpi.
namespace ChartFont {

const QFont &font(const QString &name, double size);
const QFontMetricsF &metrics(const QString &name, double size);

}  // namespace ChartFont
