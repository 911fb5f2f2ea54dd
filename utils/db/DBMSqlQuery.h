#pragma once

#include "DBEnum.h"
#include "DBMEnum.h"
#include "DBMSqlError.h"
#include "TalvexQtUtilsGlobal.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class ColItem;
class DBCond;
class DBJoin;
class DBMSys;
class DBQueryCond;
class DBSortCond;
class DBSubquery;
class DBValue;
class TabItem;

// A query on one table of the database model. It writes its own SQL from the
// model and from condition, value, join and sort objects, executes it on the
// calling thread's connection for Qt's default connection name, and reads
// results by table and column number. Every failing statement throws
// DBMSqlError. A query object belongs to the thread that built it.
class TALVEXQTUTILS_EXPORT DBMSqlQuery : public QSqlQuery
{
public:
    DBMSqlQuery();
    explicit DBMSqlQuery(uint table);
    DBMSqlQuery(uint table, bool useAliases);
    DBMSqlQuery(uint table, bool useAliases, bool addTablePref);
    DBMSqlQuery(uint table, const QString& alias);
    DBMSqlQuery(const DBMSqlQuery& other);
    DBMSqlQuery& operator=(const DBMSqlQuery& other);
    ~DBMSqlQuery();

    void init(uint table, bool useAliases, const QString& alias, bool addTablePref);

    // ---- model and SQL text -------------------------------------------------
    static const DBMSys* dbm();
    bool addTablePref() const { return m_addTablePref; }
    bool useAliases() const { return m_useAliases; }
    // Whether statements are written for SQLite (else the TOP / 0x dialect).
    bool isSQLite() const { return m_sqlite; }
    // The statement built last, as executed.
    QString sqlText() const { return m_sql; }

    const ColItem* getDBMColItem(uint column) const;
    const ColItem* getDBMColItem(uint table, uint column) const;
    DBMEnum::DataType getDBMColType(uint column) const;
    DBMEnum::DataType getDBMColType(uint table, uint column) const;
    QString getDBMTableCode() const;
    QString getDBMTableCode(uint table) const;
    QString getDBMColCode(uint table, uint column, bool tablePref, bool brackets) const;
    QString getDBMColCode(uint column, bool tablePref, bool brackets) const;
    static QString getDBMColCodeAlias(const DBMSys* dbm, uint table, uint column);
    QString getDBMColCodeAlias(uint table, uint column) const;
    // The SQL literal of a value for a column. Throws DBMSqlError for text
    // that is not a number given to a numeric column.
    QString getSQLString(uint table, uint column, const QVariant& value) const;
    QString getSQLString(uint column, const QVariant& value) const;
    QString getSubquery(const DBSubquery& subquery) const;
    QString prepareSelect(uint table, const QList<uint>& columns);
    void addWhereCond(const DBQueryCond& cond, DBEnum::DBOp op);

    // ---- selecting ----------------------------------------------------------
    void loadQuery();
    void loadQuery(const QList<const DBQueryCond*>& conditions);
    void loadQuery(const QString& columnText, const QString& clause);
    void loadQuery(const QString& columnText, const QList<const DBQueryCond*>& conditions);
    void loadSortedQuery(const QList<const DBCond*>& conditions);
    void loadSortedQuery(const DBJoin& join, const QList<const DBCond*>& conditions);
    void loadSortedQuery(uint top, const DBJoin& join, const QList<const DBCond*>& conditions);
    void loadSortedQuery(const QString& columnText, uint top, const DBJoin& join,
                         const QList<const DBCond*>& conditions);
    void loadSortedQueryMJ(const QString& columnText, uint top, const QList<const DBJoin*>& joins,
                           const QList<uint>& groupBy, const QList<const DBCond*>& conditions);

    // ---- finding and counting -----------------------------------------------
    bool find(const QList<const DBCond*>& conditions);
    bool find(const DBJoin& join, const QList<const DBCond*>& conditions);
    bool find(const QString& columnText, const DBJoin& join, const QList<const DBCond*>& conditions);
    bool exists(const QList<const DBCond*>& conditions);
    int rowCount();
    int getCount(const QList<const DBQueryCond*>& conditions);
    qint32 getSum(uint column, const QList<const DBQueryCond*>& conditions);
    bool isUniqueKey(const DBMSqlQuery& other);

    // ---- changing records ---------------------------------------------------
    void newRec(const QList<const DBValue*>& values);
    int newRecWithIdentity(const QList<const DBValue*>& values);
    int updateQuery(const QList<const DBValue*>& values, const QList<const DBQueryCond*>& conditions);
    int updateQuery(const DBValue& value, const QList<const DBQueryCond*>& conditions);
    int deleteRec(const QList<const DBQueryCond*>& conditions);
    // Deletes the matching rows and, first, every row that depends on them
    // through the model's physical relations of the column, as one unit: a
    // savepoint on SQLite, so that it nests in a caller's transaction.
    int deleteRecCascade(uint column, const QList<const DBQueryCond*>& conditions);

    // ---- reading results (row 0 and the own table when not given) -----------
    QVariant getValue(uint table, uint row, uint column);
    QVariant getValue(uint row, uint column);
    QVariant getValue(uint column);
    QVariant getValue(uint row, const QString& columnName);
    int getInt(uint table, uint row, uint column);
    int getInt(uint row, uint column);
    int getInt(uint column);
    uint getUInt(uint table, uint row, uint column);
    uint getUInt(uint row, uint column);
    uint getUInt(uint column);
    qint32 getLong(uint table, uint row, uint column);
    qint32 getLong(uint row, uint column);
    qint32 getLong(uint column);
    quint32 getULong(uint table, uint row, uint column);
    quint32 getULong(uint row, uint column);
    quint32 getULong(uint column);
    double getDouble(uint table, uint row, uint column);
    double getDouble(uint row, uint column);
    double getDouble(uint column);
    QString getString(uint table, uint row, uint column);
    QString getString(uint row, uint column);
    QString getString(uint column);
    QChar getChar(uint table, uint row, uint column);
    QChar getChar(uint row, uint column);
    QChar getChar(uint column);
    uchar getByte(uint table, uint row, uint column);
    uchar getByte(uint row, uint column);
    uchar getByte(uint column);
    short getShort(uint table, uint row, uint column);
    short getShort(uint row, uint column);
    short getShort(uint column);
    bool getBool(uint table, uint row, uint column);
    bool getBool(uint row, uint column);
    bool getBool(uint column);
    bool getBool(uint row, const QString& columnName);
    QDateTime getDateTime(uint table, uint row, uint column);
    QDateTime getDateTime(uint row, uint column);
    QDateTime getDateTime(uint column);
    QByteArray getByteArray(uint table, uint row, uint column);
    QByteArray getByteArray(uint row, uint column);
    QByteArray getByteArray(uint column);
    bool isFieldNull(uint table, uint row, uint column);
    bool isFieldNull(uint row, uint column);
    bool isFieldNull(uint column);
    static bool isValueDBNull(const QVariant& value);

protected:
    int execCommand();
    void loadData();

    void createSelectQuery(const QString& alias, const QList<const DBQueryCond*>& conditions,
                           const QString& columnText, uint top, const QList<uint>& groupBy,
                           const QList<const DBSortCond*>& sortConditions,
                           const QList<const DBJoin*>& joins);
    void createJoin(const QList<const DBJoin*>& joins);
    void createOrder(const QList<const DBSortCond*>& sortConditions, uint top);
    void sortCond(const QList<const DBCond*>& mixed, QList<const DBQueryCond*>& conditions,
                  QList<const DBSortCond*>& sortConditions) const;
    void createInsertQuery(const QList<const DBValue*>& values);
    void createUpdateQuery(const QList<const DBValue*>& values);
    void createDeleteQuery();
    void createDeleteQuery(const QList<const DBQueryCond*>& conditions);
    void createWhereByPrim(const DBMSqlQuery& other);
    void createWhereByIndex(uint index, const DBMSqlQuery& other);
    QString prepareStringForSQL(const QString& text) const;

    const TabItem* m_table = nullptr;
    QString m_alias;
    QString m_sql;
    QString m_sqlTail;
    bool m_useAliases = false;
    bool m_addTablePref = true;
    QHash<uint, int> m_colPos;
    int m_colCount = 0;

private:
    // Built on the given connection: the calling thread's one.
    explicit DBMSqlQuery(const QSqlDatabase& db);

    // The null test of isFieldNull for a value already read.
    bool isNullIn(uint table, uint column, const QVariant& value) const;
    void addConditions(const QList<const DBQueryCond*>& conditions);
    int deleteCascadeLevel(uint column, const QList<const DBQueryCond*>& conditions, int depth);
    [[noreturn]] void throwError(const QString& message) const;

    const DBMSys* m_model = nullptr;
    uint m_tableNr = uint(-1);
    bool m_sqlite = true;
};

Q_DECLARE_METATYPE(const DBMSqlQuery*)
