#pragma once

#include "QWidgetEx.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QStyleOptionViewItem>

#include <log4qt/classlogger.h>

class PLCEnumItem;
class PLCStructure;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The popup editor of a phone number with its status flags (TP_PHONENUM),
// opened beside the edited cell as a window-modal dialog. Holds a working
// copy; OK ends with commitAndCloseEditor(), Storno with
// rollbackAndCloseEditor(). Without a connection the editor only shows the
// value: nothing could reach the controller.
class PLCWPHONENUMEdit : public QWidgetEx
{
    Q_OBJECT

public:
    static constexpr int MaxStatusBits = 16;

    PLCWPHONENUMEdit(QWidget* parent, const QStyleOptionViewItem& option, PLCStructure* structure, bool online);
    ~PLCWPHONENUMEdit() override;

    // The number, the status bits and the items naming bits 0, 1, ... (only
    // the first 16 have a check box).
    void setData(const QString& number, ushort status, const QList<PLCEnumItem*>& items);
    // The number without blanks (a lone "+" gives an empty number) and the
    // status bits.
    void getData(QString& number, ushort& status) const;

    bool isOnline() const { return m_online; }
    QLineEdit* numberEdit() const { return m_numberEdit; }
    QCheckBox* checkBox(int bit) const { return m_checkBoxes.value(bit); }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void commitAndCloseEditor();
    void rollbackAndCloseEditor();

public slots:
    void updateControls();
    void onPhoneNumberChanged(const QString& number);
    void onStatusChanged();
    void onInitDone();

private:
    QString m_phoneNumber;
    ushort m_status = 0;
    QList<PLCEnumItem*> m_items;
    QList<QCheckBox*> m_checkBoxes;
    QLineEdit* m_numberEdit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    PLCStructure* m_structure;
    bool m_online;
    QRect m_cellRect;
    QSize m_decorationSize;

    LOG4QT_DECLARE_QCLASS_LOGGER
};
