INSERT INTO [PLC] ([ID], [DeviceType], [SerialNumber], [Name], [VersionSW], [IP], [Port], [LastUser], [LastUpdate],
  [LastLanguage]) VALUES (1, '1F40', 'SN-1', 'Stored', '02.05.07', '127.0.0.1', 61682, 1, '2025-03-15 09:00:00.000',
  'cs-CZ');
INSERT INTO [PLCStructGroup] ([ID], [PLC], [VersionSW]) VALUES (1, 1, '02.05.07'), (2, 1, '09.09.09');
INSERT INTO [PLCMonitoring] ([ID], [Name], [Description], [group]) VALUES (1, 'Run', '', 1),
  (2, 'Other version', '', 2);
-- Run 1: T_OUT 21.5, 22.0, a gap, 23.0, and T_FLOW 0.0, then 25.0 in 16 bytes that are no marker,
-- T_RETURN a single row, and a name the definition file does not know.
INSERT INTO [PLCStruct] ([group], [Name], [DateTime], [Value]) VALUES
  (1, 'T_OUT', '2025-03-15 10:00:00.000', x'0000ac41'),
  (1, 'T_FLOW', '2025-03-15 10:00:00.000', x'00000000'),
  (1, 'T_RETURN', '2025-03-15 10:00:00.000', x'0000a041'),
  (1, 'NO_SUCH_STATE', '2025-03-15 10:00:00.500', x'01'),
  (1, 'NO_SUCH_STATE', '2025-03-15 10:00:00.600', x'02'),
  (1, 'T_OUT', '2025-03-15 10:00:01.000', x'0000b041'),
  (1, 'T_FLOW', '2025-03-15 10:00:01.000', x'0000c841000000000000000000000000'),
  (1, 'T_OUT', '2025-03-15 10:00:01.100', x'ffffffffffffffffffffffffffffffff'),
  (1, 'T_OUT', '2025-03-15 10:00:02.000', x'0000b841'),
  (2, 'T_OUT', '2025-03-15 10:00:00.000', x'0000ac41');
