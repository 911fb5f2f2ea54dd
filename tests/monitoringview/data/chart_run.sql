INSERT INTO [PLC] ([ID], [DeviceType], [SerialNumber], [Name], [VersionSW], [IP], [Port], [LastUser], [LastUpdate],
  [LastLanguage]) VALUES (1, '1F40', 'SN-1', 'Stored', '02.05.07', '127.0.0.1', 61682, 1, '2025-03-15 09:00:00.000',
  'cs-CZ');
INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (1, 1, '02.05.07');
INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) VALUES (1, 'Run', '', 1);
-- 10:00:00 every structure, COMP_HOURS holds 2147483647 (a value, not a break),
-- COMPRESSOR's state (bit 1) is 1, PUMP's (bit 0) 1, ALARM's (bit 2) 0.
-- 10:00:01 T_OUT twice at one time: the later row holds.
-- 10:00:02 the pause: a gap row of every structure. 10:00:03 T_OUT only.
INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES
  (1, 'T_OUT', '2025-03-15 10:00:00.000', x'0000ac41'),
  (1, 'T_FLOW', '2025-03-15 10:00:00.000', x'00000000'),
  (1, 'COMP_HOURS', '2025-03-15 10:00:00.000', x'ffffff7f'),
  (1, 'ALARM_CODE', '2025-03-15 10:00:00.000', x'0700'),
  (1, 'PUMP', '2025-03-15 10:00:00.000', x'03'),
  (1, 'COMPRESSOR', '2025-03-15 10:00:00.000', x'03'),
  (1, 'ALARM', '2025-03-15 10:00:00.000', x'03'),
  (1, 'T_OUT', '2025-03-15 10:00:01.000', x'0000a041'),
  (1, 'T_OUT', '2025-03-15 10:00:01.000', x'0000b041'),
  (1, 'T_OUT', '2025-03-15 10:00:02.000', x'ffffffffffffffffffffffffffffffff'),
  (1, 'T_FLOW', '2025-03-15 10:00:02.000', x'ffffffffffffffffffffffffffffffff'),
  (1, 'COMP_HOURS', '2025-03-15 10:00:02.000', x'ffffffffffffffffffffffffffffffff'),
  (1, 'ALARM_CODE', '2025-03-15 10:00:02.000', x'ffffffffffffffffffffffffffffffff'),
  (1, 'PUMP', '2025-03-15 10:00:02.000', x'ffffffffffffffffffffffffffffffff'),
  (1, 'COMPRESSOR', '2025-03-15 10:00:02.000', x'ffffffffffffffffffffffffffffffff'),
  (1, 'ALARM', '2025-03-15 10:00:02.000', x'ffffffffffffffffffffffffffffffff'),
  (1, 'T_OUT', '2025-03-15 10:00:03.000', x'0000b841');
