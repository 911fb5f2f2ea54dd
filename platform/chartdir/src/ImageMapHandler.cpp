/*
 * Parses the area tags of an HTML image map into hot spots and finds the one under a point. The
 * constructor does all the parsing; getHotSpot() remembers the 1-based number of the spot it hit,
 * and getValue() reads the attributes of that remembered spot, so it depends on the latest
 * getHotSpot() call.
 */
#include "chartdir/ImageMapHandler.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

ImageMapHandler::ImageMapHandler(const char *imageMap)
{
    const QString map = QString::fromUtf8(imageMap ? imageMap : "");
    static const QRegularExpression area(QStringLiteral("<area\\b([^>]*)>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(QStringLiteral("([A-Za-z_][\\w-]*)\\s*=\\s*\"([^\"]*)\""));
    auto areas = area.globalMatch(map);
    while (areas.hasNext()) {
        const QString body = areas.next().captured(1);
        Spot spot;
        QString shape = QStringLiteral("rect");
        QVector<int> coords;
        auto attrs = attr.globalMatch(body);
        while (attrs.hasNext()) {
            const auto m = attrs.next();
            const QString key = m.captured(1).toLower();
            if (key == QLatin1String("coords")) {
                for (const QString &c : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    coords.append(c.trimmed().toInt());
            } else if (key == QLatin1String("shape")) {
                shape = m.captured(2).toLower();
            } else {
                // Keys are stored in lower case and getValue() lowers its key too, so lookups
                // ignore case.
                spot.values[key.toStdString()] = m.captured(2).toStdString();
            }
        }
        if (shape == QLatin1String("rect") && coords.size() == 4) {
            const QRect r = QRect(QPoint(coords[0], coords[1]), QPoint(coords[2], coords[3])).normalized();
            spot.isRect = true;
            spot.rect = r;
        } else if (coords.size() >= 6 && coords.size() % 2 == 0) {
            for (int i = 0; i < coords.size(); i += 2)
                spot.shape << QPoint(coords[i], coords[i + 1]);
        } else {
            // Neither four rectangle corners nor at least three complete points: there is no area
            // to test, so the tag gets no number.
            continue;
        }
        m_spots.push_back(std::move(spot));
    }
}

int ImageMapHandler::getHotSpot(int x, int y)
{
    // Reset first, so that a miss returns 0 and getValue() then gives null.
    m_current = 0;
    for (size_t i = 0; i < m_spots.size(); ++i) {
        const Spot &s = m_spots[i];
        // The search stops at the first hit, so where spots overlap the earlier tag wins.
        if (s.isRect ? s.rect.contains(x, y) : s.shape.containsPoint(QPoint(x, y), Qt::OddEvenFill)) {
            m_current = int(i) + 1;
            break;
        }
    }
    return m_current;
}

const char *ImageMapHandler::getValue(const char *key) const
{
    if (m_current <= 0 || !key)
        return nullptr;
    const auto &values = m_spots[size_t(m_current - 1)].values;
    const auto it = values.find(QString::fromUtf8(key).toLower().toStdString());
    // The pointer leads into the stored spot and must not outlive the handler.
    return it == values.end() ? nullptr : it->second.c_str();
}
