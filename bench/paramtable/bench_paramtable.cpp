// The parameter and state table over one folder of many states, offscreen.
//
//   bench_paramtable [states] [rounds]   (default 2000 states, 20 rounds)
//
// (a) every state announces a new value from another thread, as the updater
//     does; on the GUI thread the table's model finds the rows of the queued
//     announcements, announces them, and the view repaints (the time taken
//     on the GUI thread);
// (b) the table switches to another folder of as many states and repaints.
// Floors, in the same run and the same kind of view and delegate: a plain
// model of precomputed rows given the same dataChanged for every row, and a
// bare model reset, each with its repaint.

#include "EditorDelegate.h"
#include "PLC.h"
#include "PLCDefFileReader.h"
#include "PLCMenu.h"
#include "PLCMenuItem.h"
#include "PLCParamStateList.h"
#include "PLCStrState.h"
#include "PLCWParamsDM.h"
#include "PLCWParamsTable.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <thread>
#include <cstdio>

namespace {

// `count` states in two folders that list them all.
QByteArray generate(int count)
{
    QByteArray xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<KELMARIS device=\"1F40\" version=\"1\" fileName=\"99999999\">\n"
           "<LANGUAGE code=\"cs\" name=\"Čeština\"/>\n"
           "<UNIT id=\"1\"><TITLE lang=\"cs\">°C</TITLE></UNIT>\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray address = QByteArray::number(65536 + i * 4);
        xml += "<STRUCTURE name=\"S" + QByteArray::number(i) + "\" type=\"TS_REAL\" location=\"M\" address=\""
            + address + "\" size=\"4\" precision=\"1\" unitId=\"1\" vis=\"vis_Yes\" aut=\"aut_User\">\n"
            + "  <TITLE lang=\"cs\">Teplota číslo " + QByteArray::number(i) + "</TITLE>\n"
            + "  <ITEM name=\"VAL\" type=\"REAL\" address=\"" + address + "\" size=\"4\"/>\n</STRUCTURE>\n";
    }
    xml += "<MENU>\n<ITEM class=\"ClassState\"><TITLE lang=\"cs\">Stavy</TITLE>\n";
    for (const char* folder : {"První", "Druhá"}) {
        xml += QByteArray("<ITEM><TITLE lang=\"cs\">") + folder + "</TITLE>\n";
        for (int i = 0; i < count; ++i)
            xml += "  <ITEM data=\"S" + QByteArray::number(i) + "\"/>\n";
        xml += "</ITEM>\n";
    }
    xml += "</ITEM>\n</MENU>\n</KELMARIS>\n";
    return xml;
}

// The floor's model: the five texts of every row computed beforehand.
class PlainModel : public QAbstractTableModel
{
public:
    explicit PlainModel(int rows)
    {
        m_rows.resize(rows);
        for (int r = 0; r < rows; ++r) {
            m_rows[r] = QStringList{QStringLiteral("S%1").arg(r), QStringLiteral("Teplota číslo %1").arg(r),
                         QStringLiteral("%1,5").arg(r), QString(), QStringLiteral("°C")};
        }
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return m_rows.at(index.row()).at(index.column());
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    void announceAll()
    {
        for (int r = 0; r < m_rows.size(); ++r)
            emit dataChanged(index(r, 0), index(r, 4));
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    QVector<QStringList> m_rows;
};

void repaint(PLCWParamsTable& table)
{
    QCoreApplication::processEvents();
    table.viewport()->repaint();
}

struct Figures
{
    qint64 announce = -1;
    qint64 switchFolder = -1;
};

void keepBest(qint64* best, qint64 ns)
{
    *best = *best < 0 ? ns : std::min(*best, ns);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    PLC plc;
    plc.setAuthorization(Enums::aut_Service);
    plc.setParamStateList(new PLCParamStateList(&plc));
    PLCDefFileReader reader(&plc);
    if (!reader.readXml(generate(count), QStringLiteral("99999999"))) {
        std::fprintf(stderr, "parse failed: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    PLCMenuItem* root = plc.menu()->childByClassType(Enums::ClassState);
    if (!root || root->children().size() != 2) {
        std::fprintf(stderr, "no state folders\n");
        return 1;
    }
    PLCMenuItem* first = root->children().at(0);
    PLCMenuItem* second = root->children().at(1);
    QList<PLCStrState*> states;
    for (PLCMenuItem* item : first->children())
        states << qobject_cast<PLCStrState*>(item->structure());
    for (int i = 0; i < states.size(); ++i)
        states.at(i)->setItemValue(QStringLiteral("VAL"), double(i) + 0.5, false, nullptr, true);

    PLCWParamsDM model(&plc, first, false);
    PLCWParamsTable table(nullptr);
    table.setModel(&model);
    table.setItemDelegate(new EditorDelegate(&plc, &table, false));
    table.resize(1000, 700);
    table.show();

    PlainModel plain(count);
    PLCWParamsTable floorTable(nullptr);
    floorTable.setModel(&plain);
    floorTable.setItemDelegate(new EditorDelegate(&plc, &floorTable, false));
    floorTable.resize(1000, 700);
    floorTable.show();
    repaint(table);
    repaint(floorTable);
    if (model.rowCount() != count) {
        std::fprintf(stderr, "%d rows shown of %d\n", model.rowCount(), count);
        return 1;
    }

    Figures table_;
    Figures floor_;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        // (a) every state announces its value from another thread, as the
        // updater does; the table handles the queued announcements.
        std::thread updater([&states] {
            for (PLCStrState* s : qAsConst(states))
                emit s->valueChanged(s->value());
        });
        updater.join();
        timer.start();
        repaint(table);
        keepBest(&table_.announce, timer.nsecsElapsed());

        timer.start();
        plain.announceAll();
        repaint(floorTable);
        keepBest(&floor_.announce, timer.nsecsElapsed());

        // (b) a folder switch.
        timer.start();
        model.setFolder(round % 2 ? first : second);
        repaint(table);
        keepBest(&table_.switchFolder, timer.nsecsElapsed());

        timer.start();
        plain.reset();
        repaint(floorTable);
        keepBest(&floor_.switchFolder, timer.nsecsElapsed());
    }

    const double announceRatio = double(table_.announce) / double(floor_.announce);
    const double switchRatio = double(table_.switchFolder) / double(floor_.switchFolder);
    std::printf("parameter table: %d states, best of %d rounds\n", count, rounds);
    std::printf("(a) new value from every state:  table %8.2f ms, floor %8.2f ms, ratio %.2f (goal: at most 2.00) %s\n",
                table_.announce / 1e6, floor_.announce / 1e6, announceRatio, announceRatio <= 2.0 ? "OK" : "OVER");
    std::printf("(b) folder switch with repaint:  table %8.2f ms, floor %8.2f ms, ratio %.2f (goal: at most 2.00) %s\n",
                table_.switchFolder / 1e6, floor_.switchFolder / 1e6, switchRatio, switchRatio <= 2.0 ? "OK" : "OVER");
    return 0;
}
