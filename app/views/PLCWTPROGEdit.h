#pragma once

#include "QWidgetEx.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QStyleOptionViewItem>
#include <QVariantList>

class PLCStructure;
class QPushButton;

// The popup editor of a week time program (TP_T_PROG): seven day buttons and
// the 96 quarter-hours of the shown day, a day copied and inserted on
// another, OK (commitAndCloseEditor()) and Storno (rollbackAndCloseEditor()).
// Without a connection it shows the program read-only and its closing
// button reads "Zpět".
class PLCWTPROGEdit : public QWidgetEx
{
    Q_OBJECT

public:
    static constexpr int Days = 7;
    static constexpr int QuartersPerDay = 96;
    static constexpr int ProgramSize = Days * QuartersPerDay;

    PLCWTPROGEdit(QWidget* parent, const QStyleOptionViewItem& option, PLCStructure* structure, bool online);
    ~PLCWTPROGEdit() override;

    void setProgram(const QVariantList& program);
    QVariantList program() const { return m_program; }

    bool isOnline() const { return m_online; }
    int currentDay() const { return m_currentDay; }
    QPushButton* dayButton(int day) const { return m_dayButtons.value(day - 1); }
    QPushButton* quarterButton(int quarter) const { return m_quarterButtons.value(quarter); }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void commitAndCloseEditor();
    void rollbackAndCloseEditor();

public slots:
    void onDayClicked();
    void onBitClicked();
    void updateControls();
    void onCopyClicked();
    void onInsertClicked();
    void onInitDone();

private:
    bool hasFullProgram() const { return m_program.size() == ProgramSize; }

    QVariantList m_program;
    int m_currentDay = 1;
    QVariantList m_copiedDay;
    QList<QPushButton*> m_dayButtons;
    QList<QPushButton*> m_quarterButtons;
    QPushButton* m_copy = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    PLCStructure* m_structure;
    bool m_online;
    QRect m_cellRect;
    QSize m_decorationSize;
};
