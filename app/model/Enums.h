#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// The vocabulary shared by the controller model, the definition-file reader,
// the views and the store. Never instantiated. The meta enumerations turn the
// attribute texts of a definition file into values by their exact key text.
class Enums : public QObject
{
    Q_OBJECT

public:
    enum Authorizations {
        aut_None = -1,
        aut_User = 0,
        aut_Service = 1,
        aut_MasterService = 2,
        aut_Factory = 3
    };
    Q_ENUM(Authorizations)

    enum Visibility {
        vis_None = -1,
        vis_No = 0,
        vis_Yes = 1
    };
    Q_ENUM(Visibility)

    enum ContentTypes {
        ContentNone = 0,
        ContentName = 1,
        ContentSerialNumber = 2,
        ContentPasswordUser = 3,
        ContentPasswordService = 4,
        ContentPasswordMasterService = 5,
        ContentPasswordFactory = 6
    };
    Q_ENUM(ContentTypes)

    enum NodeTypes { NodeRoot, NodeData, NodeRecord, NodeItem };
    Q_ENUM(NodeTypes)

    enum CfgNodeTypes { CfgNodeRoot, CfgNodeTitle, CfgNodeBase, CfgNodeUser, CfgNodeData };
    Q_ENUM(CfgNodeTypes)

    enum SymbTypes : int {
        TP_BOOL = 0,
        TP_INT,
        TP_UINT,
        TP_SINT,
        TP_USINT,
        TP_DINT,
        TP_UDINT,
        TP_REAL,
        TP_SHORT_ENUM,
        TP_LONG_ENUM,
        TP_STRING4,
        TP_STRING8,
        TP_STRING16,
        TP_STRING20,
        TP_STRING40,
        TP_STRING80,
        TP_STRING120,
        TP_STRING160,
        TP_STRINGPHONENUMBER,
        TP_PHONENUM,
        TPhoneNumber,
        TP_TIME,
        TP_DATE,
        TP_DATE_TIME,
        TP_T_PROG,
        TP_IP,
        TP_RMADR,       // 26
        TG_GRAPH2D,     // 27
        TS_BOOL,        // 28
        TS_INT,
        TS_UINT,
        TS_SINT,
        TS_USINT,
        TS_DINT,
        TS_UDINT,
        TS_REAL,
        TS_TIME,
        TS_DATE,
        TS_DATE_TIME,   // 38
        TStatistic,     // 39
        TToRs,
        TProc,          // 41
        TSysState,      // 42
        T_HISTORY,      // 43
        T_HISTORY_HEAD, // 44
        TP_LREAL,       // 45
        TS_LREAL        // 46
    };
    Q_ENUM(SymbTypes)

    enum DataTypes : int {
        BOOL = 0,
        SINT,
        INT,
        DINT,
        USINT,
        UINT,
        UDINT,
        REAL,
        LREAL,
        TIME,
        DATE,
        TIME_OF_DAY,
        TOD,
        DATE_AND_TIME,
        DT,
        STRING,
        BYTE,
        WORD,
        DWORD // 18
    };
    Q_ENUM(DataTypes)

    enum ClassTypes {
        ClassUnknown = -1,
        ClassParams = 0,
        ClassState = 1,
        ClassRegul = 2,
        ClassMonitor = 3,
        ClassHistory = 4
    };
    Q_ENUM(ClassTypes)

    enum TextTypes {
        TextUnknown = -1,
        TextTitle = 0,
        TextHelp,
        TextEnum,
        TextBool,
        TextTitleX,
        TextTitleY
    };
    Q_ENUM(TextTypes)

    enum ObjectTypes { ObjectUnknown = -1, ObjectPux = 0, ObjectCfg, ObjectEnum };
    Q_ENUM(ObjectTypes)

    enum PuxCols {
        PuxColName,
        PuxColNodeType,
        PuxColSymbType,
        PuxColDataType,
        PuxColClassType,
        PuxColDescription,
        PuxColLocation,
        PuxColSize,
        PuxColPrecision,
        PuxColUnitId,
        PuxColUnitCode,
        PuxColAut,
        PuxColVis,
        PuxColContent,
        PuxColTitle,
        PuxColHelp,
        PuxColHelpReq,
        PuxColTitleTrans,
        PuxColHelpTrans,
        PuxColTitleTransDone,
        PuxColHelpTransDone,
        PuxColTitleX,
        PuxColTitleXTrans,
        PuxColTitleXTransDone,
        PuxColTitleY,
        PuxColTitleYTrans,
        PuxColTitleYTransDone,
        PuxColUnitXId,
        PuxColUnitYId
    };
    Q_ENUM(PuxCols)

    enum CfgCols {
        CfgColTitle,
        CfgColAut,
        CfgColVis,
        CfgColHelp,
        CfgColHelpReq,
        CfgColTitleTrans,
        CfgColHelpTrans,
        CfgColTitleTransDone,
        CfgColHelpTransDone
    };
    Q_ENUM(CfgCols)

    enum VersionCols {
        VersionColId,
        VersionColDevice,
        VersionColV1,
        VersionColV2,
        VersionColV3,
        VersionColV4,
        VersionColCode,
        VersionColDate
    };
    Q_ENUM(VersionCols)

    enum LangCols { LangColId, LangColName, LangColCode, LangColUsed };
    Q_ENUM(LangCols)

    enum UnitCols { UnitColId, UnitColCode };
    Q_ENUM(UnitCols)

    enum TrUnitCols {
        TrUnitColLangId,
        TrUnitColLangName,
        TrUnitColLangCode,
        TrUnitColId,
        TrUnitColText,
        TrUnitColUnitId
    };
    Q_ENUM(TrUnitCols)

    enum MonitoringStates {
        MonitoringStateUndef = 0,
        MonitoringStateNew = 1,
        MonitoringStateStart = 2,
        MonitoringStatePause = 3,
        MonitoringStateEnd = 4,
        MonitoringStateCancel = 5
    };
    Q_ENUM(MonitoringStates)

    enum TimeInput {
        time_HH_MM_SS = 0,
        time_HH_MM = 1
    };
    Q_ENUM(TimeInput)

    // Not a meta enumeration: it only travels as a meta type in queued signals.
    enum ConnectionTypes {
        ConnectionTecoRoute = 0,
        ConnectionUDP = 1
    };

    // The class of view and structure that a structure kind makes.
    static ClassTypes classTypeOf(int symbType);
    // Translated display name of a level; empty outside -1..3.
    static QString authorizationName(int authorization);
    // "TecoRoute" or "UDP", translated; empty for any other value.
    static QString connectionTypeName(int connectionType);

    // The value of `key` in the meta enumeration `enumName` ("SymbTypes",
    // "DataTypes", ...): exact, case-sensitive; -1 for a text that is no key
    // or an enumeration that does not exist.
    static int keyToValue(const char* enumName, const QString& key);
    // The key text of `value` in the meta enumeration `enumName`; empty when
    // the value has no key.
    static QString valueToKey(const char* enumName, int value);

private:
    Enums() = delete;
};

Q_DECLARE_METATYPE(Enums::ConnectionTypes)
