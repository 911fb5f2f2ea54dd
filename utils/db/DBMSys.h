#pragma once

#include "ColItem.h"
#include "EnumItem.h"
#include "FileHeader.h"
#include "InxItem.h"
#include "KeyItem.h"
#include "RelItem.h"
#include "TabItem.h"
#include "TalvexQtUtilsGlobal.h"

#include <QList>
#include <QString>
#include <QXmlStreamReader>

// The in-memory model of the local database, read from its XML model file.
// Tables, columns, enumeration values, relations, indexes and keys are kept
// in file order; every number a caller passes is a position in these lists
// or an offset from a table's first position. Lookups of positions outside
// the model give null.
class TALVEXQTUTILS_EXPORT DBMSys
{
public:
    DBMSys() = default;
    ~DBMSys();
    DBMSys(const DBMSys&) = delete;
    DBMSys& operator=(const DBMSys&) = delete;

    // Reads the model file without a data-key check.
    bool load(const QString& fileName);
    // Reads the model file; a data key other than all ones must equal the
    // header's DataKey. Items read before an error stay in the lists.
    bool load(const QString& fileName, uint dataKey);
    // Why the last load failed ("" after a successful one).
    QString errorString() const { return m_errorString; }

    const FileHeader& fileHeader() const { return m_header; }

    int tableCount() const { return m_tabs.size(); }
    int columnCount() const { return m_cols.size(); }
    // The number of the table's columns that the column list holds.
    uint columnCount(const TabItem* table) const;

    const TabItem* getTabItem(uint table) const;
    const TabItem* getTabItem(const QString& code) const;

    const ColItem* getColItem(uint position) const;
    const ColItem* getColItem(uint table, uint column) const;
    const ColItem* getColItem(const TabItem* table, uint column) const;
    const ColItem* getColItem(uint table, const QString& code) const;
    const ColItem* getColItem(const TabItem* table, const QString& code) const;

    const EnumItem* getEnumItem(uint position) const;
    const RelItem* getRelItem(uint position) const;
    const InxItem* getInxItem(uint position) const;
    const InxItem* getInxItem(uint table, uint index) const;
    const InxItem* getInxItem(const TabItem* table, uint index) const;
    const KeyItem* getKeyItem(uint position) const;
    const KeyItem* getKeyItem(uint table, uint index, uint key) const;
    const KeyItem* getKeyItem(const TabItem* table, uint index, uint key) const;

    int getPrimaryInxNr(uint table) const;
    const InxItem* getPrimaryInxItem(uint table) const;

    const ColItem* getColID(uint table) const;
    const ColItem* getColID(const TabItem* table) const;

    const EnumItem* findEnumItem(const ColItem* column, const QString& value) const;
    const EnumItem* findEnumItem(uint table, uint column, const QString& value) const;
    // The labels of the value that findEnumItem finds; an empty text when
    // there is none.
    const QString& getEnumLabel(const ColItem* column, const QString& value) const;
    const QString& getEnumLabel(uint table, uint column, const QString& value) const;
    const QString& getEnumShortLabel(const ColItem* column, const QString& value) const;
    const QString& getEnumShortLabel(uint table, uint column, const QString& value) const;

protected:
    bool loadHeader(uint dataKey);
    template <class Item>
    void loadItems(const QString& itemName, const Item& prototype, QList<Item*>& list);
    template <class Item>
    void loadItem(const QString& itemName, const Item& prototype, QList<Item*>& list);

    static const QString m_xmlIDHeader;
    static const QString m_xmlIDTables;
    static const QString m_xmlIDTable;
    static const QString m_xmlIDColumns;
    static const QString m_xmlIDColumn;
    static const QString m_xmlIDEnums;
    static const QString m_xmlIDEnum;
    static const QString m_xmlIDRelations;
    static const QString m_xmlIDRelation;
    static const QString m_xmlIDIndexs;
    static const QString m_xmlIDIndex;
    static const QString m_xmlIDKeys;
    static const QString m_xmlIDKey;

private:
    template <class Item>
    static const Item* at(const QList<Item*>& list, qint64 position)
    {
        return position >= 0 && position < list.size() ? list.at(int(position)) : nullptr;
    }

    FileHeader m_header;
    QList<TabItem*> m_tabs;
    QList<ColItem*> m_cols;
    QList<EnumItem*> m_enums;
    QList<RelItem*> m_rels;
    QList<InxItem*> m_inxs;
    QList<KeyItem*> m_keys;
    QXmlStreamReader m_xml;
    QString m_errorString;
};
