#pragma once

#include <QRect>
#include <QPolygon>

#include <map>
#include <string>
#include <vector>

// Hot spots of a chart image from an image map of lines such as
//   <area shape="rect" coords="10,10,50,30" title="Tip" path="x">
// (shape "rect" or "poly"; every other attribute is a value of the hot spot).
class ImageMapHandler {
public:
    explicit ImageMapHandler(const char *imageMap);

    // The hot spot under (x, y), numbered from 1; 0 for none. It becomes the
    // current hot spot that getValue reads.
    int getHotSpot(int x, int y);
    // An attribute of the current hot spot; null when it has none.
    const char *getValue(const char *key) const;
    int hotSpotCount() const { return int(m_spots.size()); }

private:
    struct Spot {
        bool isRect = false;
        QRect rect;
        QPolygon shape;
        std::map<std::string, std::string> values;
    };
    std::vector<Spot> m_spots;
    int m_current = 0;
};
