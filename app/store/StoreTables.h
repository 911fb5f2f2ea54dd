#pragma once

// Table and column numbers of the local database model, in model order.
// Every query of the store addresses tables and columns by these numbers.

namespace StoreTables {

enum Table : unsigned {
    tDBVersion = 0,
    tPLC = 1,
    tPLCBackup = 2,
    tPLCMonitoring = 3,
    tPLCStruct = 4,
    tPLCStructGroup = 5,
    tPLCHistory = 6
};

// The connection register: one row per controller, identified by
// (DeviceType, SerialNumber).
enum PLCCol : unsigned {
    plcID = 0,
    plcDeviceType,
    plcSerialNumber,
    plcName,
    plcVersionSW,
    plcIP,
    plcPort,
    plcLastUser,
    plcLastPassword,
    plcLastUpdate,
    plcLastLanguage,
    plcOfferForConnect,
    plcConnectionType,
    plcTecoRouteServer,
    plcLastTecoRouteUser,
    plcLastTecoRoutePsw
};

enum PLCBackupCol : unsigned {
    backupID = 0,
    backupName,
    backupDescription,
    backupGroup,
    backupType,
    backupDataType,
    backupDateTime
};

enum PLCMonitoringCol : unsigned { monitoringID = 0, monitoringName, monitoringDescription, monitoringGroup };

// One stored value of one structure.
enum PLCStructCol : unsigned { structID = 0, structGroup, structName, structDateTime, structValue };

// One value set: the PLCStruct rows of one backup, monitoring or history.
enum PLCStructGroupCol : unsigned { groupID = 0, groupPLC, groupVersionSW };

enum PLCHistoryCol : unsigned { historyID = 0, historyGroup };

} // namespace StoreTables
