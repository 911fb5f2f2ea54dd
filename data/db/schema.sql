-- The empty local database shipped with the program. The build makes
-- share/kelmaris/Data/Kelmaris.db3 from this script and checks every table,
-- column and index against the model KELMARIS_DBM_CS.xml; keep the two in
-- step. Column types: identities are INTEGER PRIMARY KEY AUTOINCREMENT,
-- numbers INTEGER, texts and date-times ("yyyy-MM-dd hh:mm:ss.zzz") TEXT,
-- raw bytes BLOB.
--
-- The PLC columns after LastUpdate are declared exactly as the program's
-- database upgrade adds them to an older database, so that an upgraded
-- database and a new one are alike.

CREATE TABLE [DBVersion] (
  [Major] INTEGER NOT NULL,
  [Minor] INTEGER NOT NULL,
  [Release] INTEGER NOT NULL,
  [Build] INTEGER NOT NULL
);

CREATE TABLE [PLC] (
  [ID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [DeviceType] TEXT NOT NULL,
  [SerialNumber] TEXT NOT NULL,
  [Name] TEXT,
  [VersionSW] TEXT,
  [IP] TEXT,
  [Port] INTEGER,
  [LastUser] INTEGER,
  [LastPassword] TEXT,
  [LastUpdate] TEXT,
  [LastLanguage] TEXT NOT NULL DEFAULT 'cs-CZ',
  [OfferForConnect] INTEGER NOT NULL DEFAULT 1,
  [ConnectionType] INTEGER NOT NULL DEFAULT 1,
  [TecoRouteServer] TEXT,
  [LastTecoRouteUser] TEXT,
  [LastTecoRoutePsw] TEXT
);
CREATE UNIQUE INDEX [UQ_PLC_SERIALNUMBER] ON [PLC] ([DeviceType], [SerialNumber]);

CREATE TABLE [PLCBackup] (
  [ID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [Name] TEXT,
  [Description] TEXT,
  [group] INTEGER NOT NULL,
  [Type] TEXT,
  [DataType] INTEGER,
  [DateTime] TEXT
);

CREATE TABLE [PLCMonitoring] (
  [ID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [Name] TEXT,
  [Description] TEXT,
  [group] INTEGER NOT NULL
);

CREATE TABLE [PLCStruct] (
  [ID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [group] INTEGER NOT NULL,
  [Name] TEXT NOT NULL,
  [DateTime] TEXT,
  [Value] BLOB
);
CREATE INDEX [IX_PLCSTRUCT_GROUP_NAME] ON [PLCStruct] ([group], [Name]);
CREATE INDEX [IX_PLCSTRUCT_GROUP_DATETIME] ON [PLCStruct] ([group], [DateTime]);

CREATE TABLE [PLCStructGroup] (
  [ID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [PLC] INTEGER NOT NULL,
  [VersionSW] TEXT
);
CREATE INDEX [IX_PLCSTRUCTGROUP_PLC] ON [PLCStructGroup] ([PLC]);

CREATE TABLE [PLCHistory] (
  [ID] INTEGER PRIMARY KEY AUTOINCREMENT,
  [group] INTEGER NOT NULL
);

INSERT INTO [DBVersion] ([Major], [Minor], [Release], [Build]) VALUES (1, 1, 0, 1);
