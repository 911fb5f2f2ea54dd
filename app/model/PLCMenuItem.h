#pragma once

#include "Enums.h"
#include "PLCItem.h"
#include "PLCStrState.h"

#include <QList>
#include <QMap>

class PLCStructure;

// One node of the definition file's menu tree: a folder (no structure) or a
// leaf showing one structure. It decides whether the current user may see it,
// carries the selections for backup (kept in the structure) and print (kept
// here), and sums up the comparison results below it, so that a change climbs
// the tree to the root. Owned by its parent node or by the menu.
class PLCMenuItem : public PLCItem
{
    Q_OBJECT
    Q_PROPERTY(Enums::ClassTypes classType READ classType)
    Q_PROPERTY(PLCMenuItem* parentItem READ parentItem)
    Q_PROPERTY(QList<PLCMenuItem*> children READ children)
    Q_PROPERTY(PLCStructure* structure READ structure)
    Q_PROPERTY(Enums::Visibility dfVisibility READ dfVisibility)
    Q_PROPERTY(Enums::Authorizations dfAuthorization READ dfAuthorization)
    Q_PROPERTY(bool visibleToUser READ visibleToUser NOTIFY visibleToUserChanged)
    Q_PROPERTY(bool isSelForBackup READ isSelForBackup WRITE setIsSelForBackup NOTIFY isSelForBackupChanged)
    Q_PROPERTY(bool isSelForPrint READ isSelForPrint WRITE setIsSelForPrint NOTIFY isSelForPrintChanged)
    Q_PROPERTY(PLCStrState::CompareResults compareResult READ compareResult NOTIFY compareResultChanged)

public:
    PLCMenuItem(PLC* plc, PLCMenuItem* parentItem, PLCStructure* structure, Enums::ClassTypes classType,
                Enums::Visibility dfVisibility, Enums::Authorizations dfAuthorization);
    ~PLCMenuItem() override;

    // A folder's own title; a leaf's structure name, followed by " - " and the
    // structure's title inside a monitoring branch.
    QString title() const override;
    // The structure's help, else the node's own.
    QString help() const override;

    virtual Enums::ClassTypes classType() const;
    virtual PLCMenuItem* parentItem() const;
    virtual const QList<PLCMenuItem*>& children() const;
    virtual PLCStructure* structure() const;
    virtual Enums::Visibility dfVisibility() const;
    virtual Enums::Authorizations dfAuthorization() const;
    virtual bool visibleToUser() const;
    virtual bool isSelForBackup() const;
    virtual void setIsSelForBackup(bool selected);
    virtual bool isSelForPrint() const;
    virtual void setIsSelForPrint(bool selected);
    virtual PLCStrState::CompareResults compareResult() const;

    // Appends a child node (taking ownership) and follows its announcements.
    void addChild(PLCMenuItem* child);

signals:
    void valueChanged(QString formatedValue);
    void visibleToUserChanged(bool visible);
    void isSelForBackupChanged(bool selected);
    void isSelForPrintChanged(bool selected);
    void compareResultChanged(PLCStrState::CompareResults compareResult);

protected slots:
    void onChildVisibleToUserChanged(bool visible);
    void onChildIsSelForBackupChanged(bool newState);
    void onChildIsSelForPrintChanged(bool newState);
    void onCompareResultChanged();

private slots:
    // The structure's own level changed: this node's visibility, and so its
    // result, changed without an announcement.
    void onStructureAuthorisationChanged();

private:
    // The bodies of the two slots for a known child (null: the node's own
    // structure announced).
    void childVisibleToUserChanged(PLCMenuItem* child);
    void childCompareResultChanged(PLCMenuItem* child);
    bool insideMonitoring() const;
    // The summary of the children's results below. A folder keeps, by child
    // position, its visible children whose result is crDifferentValue or
    // crDifferentDataType; the first of them decides. It follows the
    // children's announcements and is made anew when the controller's
    // comparison epoch or the menu's rule on unloaded structures changed.
    PLCStrState::CompareResults childrenResult() const;
    bool summaryOutdated() const;
    void rebuildSummary() const;
    void refreshChild(const PLCMenuItem* child) const;
    // The result of this node may have changed silently: every ancestor
    // takes it up.
    void refreshAncestors() const;

    Enums::ClassTypes m_classType;
    PLCMenuItem* m_parentItem;
    QList<PLCMenuItem*> m_children;
    PLCStructure* m_structure;
    Enums::Visibility m_dfVisibility;
    Enums::Authorizations m_dfAuthorization;
    bool m_isSelForPrint = false;
    int m_position = 0; // among the parent's children
    mutable QMap<int, PLCStrState::CompareResults> m_differing;
    mutable quint64 m_summaryEpoch = 0;
    mutable bool m_summaryOnlyInitialized = false;
    mutable bool m_summaryValid = false;
};
