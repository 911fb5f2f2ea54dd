#pragma once

#include <memory>

class DrawArea;
class ChartTextLayout;

// A text laid out with its font and markup, ready to be measured and drawn
// on the draw area that made it (which owns it).
class TTFText {
public:
    ~TTFText();
    int getWidth() const;
    int getHeight() const;
    // Draws the text with (x, y) at the given point of its box (Chart::Alignment).
    void draw(int x, int y, int color, int alignment = 7);

private:
    friend class DrawArea;
    TTFText(DrawArea *area, std::unique_ptr<ChartTextLayout> layout);
    DrawArea *m_area;
    std::unique_ptr<ChartTextLayout> m_layout;
};
