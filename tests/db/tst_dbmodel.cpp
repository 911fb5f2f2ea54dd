/*
 * Checks how DBMSys reads a model XML into tables, columns, enums, relations and indexes, and how
 * its lookups answer inside and outside the ranges that were read. Some tests load the shared
 * model resource, others write a small XML of their own through load() and columns(). Each test
 * creates its own DBMSys objects, because loading twice into one object adds to its lists instead
 * of replacing them. A failed load is seen in its return value and errorString(), while items read
 * before the error can still be looked up.
 */
#include "DBMSys.h"
#include "DbTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace DbTest;

class TestDbModel : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Numbers the files, so that several loads within one test do not share a path.
    int m_files = 0;

    // Writes the XML into a file of its own and loads it.
    bool load(DBMSys& model, const QByteArray& xml, uint dataKey = uint(-1))
    {
        const QString path = m_dir.filePath(QStringLiteral("model%1.xml").arg(++m_files));
        QFile file(path);
        // Ends the program rather than returning false, since false has to mean that the model was
        // refused and several tests expect exactly that.
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        return model.load(path, dataKey);
    }

    // Wraps the body as the single column of a model that has no header.
    static QByteArray columns(const QByteArray& body)
    {
        return "<M><Columns><Column>" + body + "</Column></Columns></M>";
    }

private slots:
    void fixtureLookups()
    {
        DBMSys model;
        QVERIFY2(model.load(modelPath()), qPrintable(model.errorString()));
        QCOMPARE(model.tableCount(), 6);
        QCOMPARE(model.fileHeader().ProjCode, QStringLiteral("KTEST"));
        QCOMPARE(model.fileHeader().DataKey, 4660u);

        // Tables and columns by code, ignoring case.
        QCOMPARE(model.getTabItem(QStringLiteral("plcDEVICE")), model.getTabItem(tPlcDevice));
        QVERIFY(!model.getTabItem(QStringLiteral("Nothing")));
        const ColItem* port = model.getColItem(tPlcDevice, QStringLiteral("PORT"));
        QVERIFY(port);
        QCOMPARE(port, model.getColItem(tPlcDevice, pPort));
        QCOMPARE(port->Type, DBMEnum::dtNumber);
        // The null value is a stored number that stands for "no value" in this column; the SQL
        // tests rely on -1 reading as an empty text here.
        QCOMPARE(port->NullValue.toDouble(), -1.0);
        QCOMPARE(model.getColItem(tStruct, sGroup)->Code, QStringLiteral("group"));
        QCOMPARE(model.getColItem(tPlcDevice, pName)->Length, 40);

        // Identity columns carry exactly the identity flag and the null value 0.
        const ColItem* id = model.getColID(tStructGroup);
        QCOMPARE(id, model.getColItem(tStructGroup, gID));
        QCOMPARE(id->Flag, quint32(DBMEnum::flagIdentity));
        QCOMPARE(id->NullValue, QVariant(0));
        // RelFirst and RelCount mark a run in the list of all relations: this column owns items 0
        // to 2. Item 2, checked below, is the one that is not physical, and item 3 already lies
        // behind the run. A column without relations has RelFirst -1.
        QCOMPARE(id->RelFirst, qint16(0));
        QCOMPARE(id->RelCount, quint16(3));
        QCOMPARE(model.getColItem(tBackup, bID)->RelFirst, qint16(-1));

        // The second index of the device table is its primary one.
        QCOMPARE(model.getPrimaryInxNr(tPlcDevice), 1);
        QCOMPARE(model.getPrimaryInxItem(tPlcDevice)->Code, QStringLiteral("PK_PLCDEVICE"));
        QCOMPARE(model.getKeyItem(tPlcDevice, 1, 0)->ColNr, quint16(pName));
        QCOMPARE(model.getPrimaryInxNr(tStruct), -1);
        QVERIFY(!model.getPrimaryInxItem(tStruct));

        QCOMPARE(model.getRelItem(2)->Physical, false);
        QCOMPARE(model.getRelItem(3)->TabNr, quint16(tStructNote));
    }

    void enumLookups_data()
    {
        QTest::addColumn<uint>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        // An empty label in the last field means that no enum item may be found.
        QTest::newRow("char") << uint(pKind) << "P" << "Partial";
        QTest::newRow("char is case-sensitive") << uint(pKind) << "p" << "";
        QTest::newRow("number") << uint(pLevel) << "2" << "High";
        QTest::newRow("number zero") << uint(pLevel) << "0" << "Off";
        // For a number column the text is converted first, and "x" converts to 0, which is the
        // item "Off". The empty value in the next row is not treated as 0 and finds nothing.
        QTest::newRow("not a number reads as 0") << uint(pLevel) << "x" << "Off";
        QTest::newRow("empty value") << uint(pLevel) << "" << "";
        QTest::newRow("column without enum flag") << uint(pPort) << "2" << "";
        QTest::newRow("column outside the table") << 99u << "2" << "";
    }

    void enumLookups()
    {
        QFETCH(uint, column);
        QFETCH(QString, value);
        QFETCH(QString, label);
        DBMSys model;
        QVERIFY(model.load(modelPath()));
        const EnumItem* e = model.findEnumItem(tPlcDevice, column, value);
        QCOMPARE(e ? e->Label : QString(), label);
        // The label lookups answer with an empty text, never a dangling one.
        const QString& found = model.getEnumLabel(tPlcDevice, column, value);
        QCOMPARE(found, label);
        // Only emptiness is compared: a short label must exist exactly where a label does.
        QVERIFY(model.getEnumShortLabel(tPlcDevice, column, value).isEmpty() == label.isEmpty());
    }

    void outsideTheModel()
    {
        DBMSys model;
        QVERIFY(model.load(modelPath()));
        QVERIFY(!model.getTabItem(6u));
        // The model holds the columns of the other tables behind these eight, so the number has to
        // be checked against the table's own count and not against the length of the whole list.
        QVERIFY(!model.getColItem(tPlcDevice, 8u)); // past the table's columns
        QVERIFY(!model.getColItem(999u));
        QVERIFY(!model.getEnumItem(uint(-1)));
        QVERIFY(!model.getInxItem(tPlcDevice, 2u));
        // The first index of the device table has a single key column, so key number 1 is already
        // outside.
        QVERIFY(!model.getKeyItem(tPlcDevice, 0, 1));
        QVERIFY(!model.getColID(77u));
        QCOMPARE(model.getPrimaryInxNr(77u), -1);
        QVERIFY(!model.findEnumItem(nullptr, QStringLiteral("F")));
    }

    void columnFields()
    {
        DBMSys model;
        // The first two columns differ only in the order of their elements, and the order counts.
        // Type A sets the identity flag 0x20000. A Flag of 1024 (0x400) read after it is added,
        // giving 0x20400; read before it, it is replaced, leaving 0x20000.
        QVERIFY(load(model, "<M><Columns>"
                            "<Column><Type>A</Type><Flag>1024</Flag></Column>"
                            "<Column><Flag>1024</Flag><Type>A</Type></Column>"
                            // Empty elements get the whitespace that follows them.
                            "<Column>\n<Code></Code>\n<Min_Abs></Min_Abs>\n<ImplValue/>\n"
                            "<NullValue></NullValue>\n<RelFirst></RelFirst>\n</Column>"
                            "<Column><Code> X1 </Code><Min_Abs>1,234.5</Min_Abs><Max_Abs>abc</Max_Abs>"
                            "<Dec>70000</Dec><Length>-3</Length><Type>Number</Type></Column>"
                            "</Columns></M>"));
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.getColItem(0u)->Flag, 0x20400u);
        QCOMPARE(model.getColItem(0u)->NullValue, QVariant(0));
        QCOMPARE(model.getColItem(1u)->Flag, 0x20000u);

        const ColItem* empty = model.getColItem(2u);
        QVERIFY(empty->Code.isEmpty());
        QVERIFY(!empty->Min_Abs.isValid());
        QVERIFY(!empty->NullValue.isValid());
        QCOMPARE(empty->RelFirst, qint16(-1));
        // ImplValue is the exception among the empty elements: it becomes a valid but empty text,
        // where Min_Abs and NullValue stay invalid.
        QVERIFY(empty->ImplValue.isValid());
        QCOMPARE(empty->ImplValue.toString(), QString());

        const ColItem* c = model.getColItem(3u);
        QCOMPARE(c->Code, QStringLiteral("X1"));
        // The comma is taken as a thousands separator, so "1,234.5" gives 1234.5, and text that is
        // no number gives 0 instead of an error.
        QCOMPARE(c->Min_Abs.toDouble(), 1234.5);
        QCOMPARE(c->Max_Abs.toDouble(), 0.0);
        QCOMPARE(c->Dec, qint16(0)); // out of range of 16 bits
        QCOMPARE(c->Length, -3);
        QCOMPARE(c->Type, DBMEnum::dtNumber); // first letter only
    }

    void enumRelationIndexFields()
    {
        DBMSys model;
        QVERIFY(load(model, "<M><Header><DataKey>70000</DataKey></Header>"
                            "<Enums><Enum><Value>'AB'</Value></Enum><Enum><Value>12</Value></Enum>"
                            "<Enum><Value>abc</Value></Enum><Enum><Number>65537</Number></Enum></Enums>"
                            "<Relations><Relation><Physical>-1</Physical></Relation>"
                            "<Relation><Physical>2</Physical><TabNr>65538</TabNr></Relation></Relations>"
                            "<Indexes><Index/><Index><Primary>-1</Primary><Code>B</Code></Index>"
                            "<Index><Code>C</Code></Index></Indexes></M>"));
        // A value that is too large is handled in two ways. DataKey 70000 becomes 0, not 70000 -
        // 65536 = 4464, while Number 65537 and TabNr 65538 lose their upper bits and become 1 and
        // 2.
        QCOMPARE(model.fileHeader().DataKey, 0u); // above 16 bits
        QCOMPARE(model.getEnumItem(0u)->Value, QVariant(QStringLiteral("AB'")));
        QCOMPARE(model.getEnumItem(1u)->Value, QVariant(12u));
        QCOMPARE(model.getEnumItem(2u)->Value, QVariant(0u));
        QCOMPARE(model.getEnumItem(3u)->Number, quint16(1)); // truncated to 16 bits
        // The two flags read -1 differently: it leaves Physical false but makes Primary true, as
        // the index below shows. Physical is true for 2.
        QCOMPARE(model.getRelItem(0u)->Physical, false);
        QCOMPARE(model.getRelItem(1u)->Physical, true);
        QCOMPARE(model.getRelItem(1u)->TabNr, quint16(2));
        // The empty index element adds nothing: the indexes after it move up.
        QCOMPARE(model.getInxItem(0u)->Code, QStringLiteral("B"));
        QCOMPARE(model.getInxItem(0u)->Primary, true);
        QCOMPARE(model.getInxItem(1u)->Code, QStringLiteral("C"));
        QVERIFY(!model.getInxItem(2u));
    }

    void dataKey()
    {
        DBMSys unchecked;
        QVERIFY(unchecked.load(modelPath()));

        DBMSys matching;
        QVERIFY(matching.load(modelPath(), 4660));
        QCOMPARE(matching.tableCount(), 6);

        DBMSys other;
        QVERIFY(!other.load(modelPath(), 4661));
        QVERIFY2(other.errorString().startsWith(QStringLiteral("Error in header")),
                 qPrintable(other.errorString()));
        QCOMPARE(other.tableCount(), 0); // nothing after the header is read

        DBMSys headerless;
        // The key is compared when a header is read, so a model without one loads whatever key is
        // asked for.
        QVERIFY(load(headerless, columns("<Code>A</Code>"), 1));
        QCOMPARE(headerless.columnCount(), 1);
    }

    void malformedKeepsItemsRead()
    {
        DBMSys model;
        QVERIFY(!load(model, "<M>\n<Tables>\n<Table><Code>A</Code></Table>\n<Table><Code>B</Code></Table>\n"
                             "<Table><Code>C</Code>\n</Tables></M>"));
        // Whether the unclosed third table counts is left open; the two complete ones must be
        // there. The parser meets the wrong end tag on the sixth line of the text, where Tables is
        // closed while Table is still open.
        QVERIFY(model.tableCount() >= 2);
        QCOMPARE(model.getTabItem(0u)->Code, QStringLiteral("A"));
        QCOMPARE(model.getTabItem(1u)->Code, QStringLiteral("B"));
        QVERIFY2(model.errorString().contains(QStringLiteral("line 6")), qPrintable(model.errorString()));

        DBMSys garbage;
        // The length is given because the text begins with a zero byte and would otherwise count
        // as empty.
        QVERIFY(!load(garbage, QByteArray("\x00\x01<<<", 5)));
        QCOMPARE(garbage.tableCount(), 0);
    }

    void missingFile()
    {
        DBMSys model;
        QVERIFY(!model.load(m_dir.filePath(QStringLiteral("absent.xml"))));
        QVERIFY(!model.errorString().isEmpty());
        QCOMPARE(model.tableCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }

    void secondLoadAppends()
    {
        DBMSys model;
        QVERIFY(model.load(modelPath()));
        QVERIFY(model.load(modelPath()));
        // Twice the six tables. The second Log table is item 11, and the lookup must still answer
        // with item 5.
        QCOMPARE(model.tableCount(), 12);
        // The lookup by code finds the first table of that code.
        QCOMPARE(model.getTabItem(QStringLiteral("Log")), model.getTabItem(5u));
    }
};

QTEST_GUILESS_MAIN(TestDbModel)
#include "tst_dbmodel.moc"
