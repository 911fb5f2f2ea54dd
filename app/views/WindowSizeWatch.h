#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Tells whether the user has resized a top-level window since the program
// showed it. The size a window has before it is first shown (the size its
// constructor gives it, a geometry restored from the settings), a size the
// program declares its own (acceptCurrentSize) and a size the program gives
// it through resizeTo() are the program's; any other size the shown window
// takes in its normal state is the user's, and from then on the window
// counts as resized by the user for the rest of the run. Maximizing or
// making it full screen does not count.
class WindowSizeWatch : public QObject
{
    Q_OBJECT

public:
    // The watch of `window` (a top-level widget), made on first use.
    static WindowSizeWatch* of(QWidget* window);

    bool userResized() const { return m_userResized; }
    // The window counts as just shown by the program at its present size
    // (a geometry restored after the show).
    void acceptCurrentSize();
    // Gives the window `size` as the program's own size.
    void resizeTo(const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowSizeWatch(QWidget* window);

    QWidget* m_window;
    QSize m_programSize;
    bool m_userResized = false;
};
