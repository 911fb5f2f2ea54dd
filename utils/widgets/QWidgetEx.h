#pragma once

#include "QsKineticScroller.h"
#include "TalvexQtUtilsGlobal.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

class QGestureEvent;
class QLayout;

// Base of the program's views and pop-up editors.
//
// - draws its style-sheet background, border and image (a plain QWidget
//   subclass does not);
// - repolishes itself when it is enabled or disabled, so that rules on
//   dynamic properties are applied anew;
// - turns a language change into a queued call of onLanguageChanged(), which
//   therefore runs after the change has been processed;
// - can put its layout into a scroll area of its own that fills the widget
//   and scrolls by dragging with inertia (setScrollableLayout).
//
// A subclass that overrides changeEvent or resizeEvent calls these first.
class TALVEXQTUTILS_EXPORT QWidgetEx : public QWidget
{
    Q_OBJECT

public:
    explicit QWidgetEx(QWidget* parent = nullptr);
    QWidgetEx(const QString& objectName, QWidget* parent = nullptr);
    ~QWidgetEx() override;

    // Puts `layout` on an inner widget inside a widget-resizable scroll area
    // with kinetic scrolling that covers this widget. Meant to be called once;
    // a later call replaces the inner widget's layout.
    void setScrollableLayout(QLayout* layout);

    // Scrolls the scroll area so that the top-left corner of `child` (a widget
    // inside the scrollable layout) lies in view with the given margins.
    // Does nothing without a scroll area.
    void ensureWidgetVisible(QWidget* child, int xMargin = 50, int yMargin = 50);

    // Deletes every child object of the widget.
    void deleteChildren();

    // The scrollable layout's parts; null until setScrollableLayout.
    QWidgetEx* innerWidget() const { return mInnerWidget; }
    QsKineticScroller* kineticScroller() const { return mKineticScroller; }
    QScrollArea* scrollArea() const { return mScrollArea; }

signals:
    void languageChanged();

public slots:
    // Empty here; subclasses retranslate in it. Called through a queued
    // connection after a language change.
    virtual void onLanguageChanged();
    // Unpolishes and polishes the widget, so that style sheets that depend on
    // dynamic properties are applied anew.
    void repolish();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

    // Scrolls the scroll area's contents by a pan gesture's delta; event()
    // routes the gestures the widget subscribes to (pan, pinch, swipe) here.
    bool gestureEvent(QGestureEvent* e);

private:
    void init();

    // Guarded: deleteChildren() may delete them.
    QPointer<QWidgetEx> mInnerWidget;
    QPointer<QsKineticScroller> mKineticScroller;
    QPointer<QScrollArea> mScrollArea;
};
