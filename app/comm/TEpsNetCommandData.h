#ifndef TEPSNETCOMMANDDATA_H
#define TEPSNETCOMMANDDATA_H

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

class TEpsNetAnswerData;

/// One command for the communication thread. A copyable value: the copy gets a
/// fresh, parentless QObject base and the five fields of the source.
class TEpsNetCommandData : public QObject
{
    Q_OBJECT

public:
    /// Command type numbers.
    enum CommandTypes {
        CONNECT = 1,
        SETID = 2,
        READN = 5,
        WRITEN = 6,
        READB = 7,
        READBD = 9,
        READ_FILE = 11
    };

    TEpsNetCommandData();
    TEpsNetCommandData(const TEpsNetCommandData& other);
    TEpsNetCommandData& operator=(const TEpsNetCommandData& other);
    ~TEpsNetCommandData() override;

    /// The name of a command type ("READN"), empty for an unknown number.
    static QString typeName(int type);

    qint32 type = 0;
    QByteArray params;
    quint16 datagramId = 0;
    quint16 commandId = 0;
    TEpsNetAnswerData* answer = nullptr;
};

Q_DECLARE_METATYPE(TEpsNetCommandData)

/// Registers the communication records for queued signal and slot arguments
/// under their exact names. Safe to call more than once, from any thread.
void registerEpsNetMetaTypes();

#endif // TEPSNETCOMMANDDATA_H
