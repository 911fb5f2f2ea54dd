#pragma once

#include "Enums.h"

#include <QList>
#include <QObject>

class EventLoopPacer;
class PLC;
class PLCMenuItem;
class QXmlStreamReader;

// The root of a controller's menu tree, read from the MENU element of its
// definition file. A QObject child of the controller; owns its top-level nodes.
class PLCMenu : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PLCMenuItem*> children READ children)
    Q_PROPERTY(bool hasMonitoring READ hasMonitoring)
    Q_PROPERTY(bool hasHistory READ hasHistory)
    Q_PROPERTY(bool visibleOnlyInitializedStructures READ visibleOnlyInitializedStructures WRITE
                   setVisibleOnlyInitializedStructures NOTIFY visibleOnlyInitializedStructuresChanged)

public:
    // Deeper menus than this are refused as a broken file.
    static constexpr int MaxDepth = 64;

    explicit PLCMenu(PLC* plc);
    ~PLCMenu() override;

    virtual const QList<PLCMenuItem*>& children() const;
    virtual bool visibleOnlyInitializedStructures() const;
    virtual void setVisibleOnlyInitializedStructures(bool visibleOnly);

    // Reads the MENU element whose start tag the reader has just read, through
    // its end tag. Errors are raised on the reader. A pacer, when given, lets
    // the event loop turn while a large menu is read.
    void read(QXmlStreamReader& reader, EventLoopPacer* pacer = nullptr);

    // Appends a top-level node, taking ownership.
    void addChild(PLCMenuItem* item);
    PLC* plc() const { return m_plc; }

    // The first top-level node of that class, or null.
    PLCMenuItem* childByClassType(Enums::ClassTypes classType) const;
    bool hasMonitoring() const;
    bool hasHistory() const;

signals:
    void visibleOnlyInitializedStructuresChanged(bool visibleOnly);

private:
    PLC* m_plc;
    QList<PLCMenuItem*> m_children;
    bool m_visibleOnlyInitializedStructures = false;
};
