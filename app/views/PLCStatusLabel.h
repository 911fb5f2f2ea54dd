#pragma once

#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <log4qt/classlogger.h>

class PLCDb;
class QAction;

// The tab-bar status line of one controller: "serial number - name",
// coloured by the connection state through the style sheet (properties
// isOnline, lastCommStatus, isSerialNumberValid), bold while its tab holds
// the main window's current controller (isActive), with an HTML tool tip of
// the connection and a context menu to close the tab.
class PLCStatusLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QPointer<PLCDb> plc READ plc)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool lastCommStatus READ lastCommStatus NOTIFY lastCommStatusChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool isSerialNumberValid READ isSerialNumberValid NOTIFY isSerialNumberValidChanged)

public:
    // `tabPage` is the device or stored-data tab the label belongs to.
    PLCStatusLabel(QWidget* tabPage, PLCDb* plc);
    ~PLCStatusLabel() override;

    virtual QPointer<PLCDb> plc() const;
    virtual bool isOnline() const;
    virtual bool isActive() const;
    virtual bool lastCommStatus() const;
    virtual bool isSerialNumberValid() const;

    QAction* closeAction() const { return m_closeAction; }
    QAction* changeLanguageAction() const { return m_changeLanguageAction; }
    QMenu* contextMenu() { return &m_contextMenu; }

signals:
    void isOnlineChanged(bool isOnline);
    void lastCommStatusChanged(bool lastCommStatus);
    void isActiveChanged(bool isActive);
    void isSerialNumberValidChanged(bool isSerialNumberValid);

public slots:
    void repolish();
    void onActivePlcChanged();
    void updateControls();
    void onCustomContextMenuRequested(const QPoint& pos);
    void onSerialNumberChanged();
    void onNameChanged();
    void onConstructorEnd();
    void onClose();
    void onPLCChangeLanguage();

private:
    // The controller the page shows: a device tab's controller, or the
    // device controller of a stored-data tab.
    PLCDb* pagePlc() const;

    QPointer<PLCDb> m_plc;
    QMenu m_contextMenu;
    QAction* m_changeLanguageAction = nullptr;
    QAction* m_closeAction = nullptr;
    QPointer<QWidget> m_tabPage;
    bool m_inConstructor = true;
    bool m_isSerialNumberValid = true;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
