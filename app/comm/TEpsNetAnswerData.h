#ifndef TEPSNETANSWERDATA_H
#define TEPSNETANSWERDATA_H

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

/// The answer to one EPSNET command: what came back from the controller and
/// how the command ended. A copyable value; copies share the data bytes.
class TEpsNetAnswerData : public QObject
{
    Q_OBJECT

public:
    enum ErrorCodes {
        DATA_OK = 0,
        CONNECT_OK = 40,
        ERR_CONNECT = 41,        // declared, never set
        ERR_COMMUNICATION = 10,
        ERR_FCS = 20,
        ERR_DATAFORMAT = 30,
        ERR_EMPTY = 50,          // declared, never set
        ERR_SETTID = 60,
        ERR_OPENFILE = 70,
        ERR_READFILE = 80,
        ERR_ABORT = 81
    };
    Q_ENUM(ErrorCodes)

    TEpsNetAnswerData();
    TEpsNetAnswerData(const TEpsNetAnswerData& other);
    TEpsNetAnswerData& operator=(const TEpsNetAnswerData& other);
    ~TEpsNetAnswerData() override;

    /// The enumerator name of \a code ("ERR_READFILE"), empty for an undeclared value.
    static QString errorName(int code);

    qint32 type = 0;
    QList<char> data;
    qint32 errorCode = DATA_OK;
    quint16 commandId = 0;
};

Q_DECLARE_METATYPE(TEpsNetAnswerData)
Q_DECLARE_METATYPE(TEpsNetAnswerData::ErrorCodes)

#endif // TEPSNETANSWERDATA_H
