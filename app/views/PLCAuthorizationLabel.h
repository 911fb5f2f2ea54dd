#pragma once

#include <QLabel>
#include <QPointer>

class PLCDb;

// A 30 x 30 box with the letter and colour of the controller's authorization
// level, as it was when the box was made; it is never updated.
class PLCAuthorizationLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QPointer<PLCDb> plc READ plc)
    Q_PROPERTY(int authorizations READ authorizations)

public:
    PLCAuthorizationLabel(QWidget* parent, PLCDb* plc);

    virtual QPointer<PLCDb> plc() const;
    // The controller's authorization level; -1 without controller.
    virtual int authorizations() const;

private:
    QPointer<PLCDb> m_plc;
};
