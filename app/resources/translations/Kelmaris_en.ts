<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>AboutDlg</name>
    <message>
        <source>O aplikaci</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Verze: </source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BackupListDM</name>
    <message>
        <source>Zařízení</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Sériové číslo</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Název zálohy</source>
        <translation>Backup name</translation>
    </message>
    <message>
        <source>Typ zálohy</source>
        <translation>Backup type</translation>
    </message>
    <message>
        <source>Datum a čas</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Popis</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>ConnectionTab</name>
    <message>
        <source>Autorizace:</source>
        <translation>Authorization:</translation>
    </message>
    <message>
        <source>Heslo:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>IP adresa:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
</context>
<context>
    <name>EditorDelegate</name>
    <message>
        <source>Minimální hodnota:</source>
        <translation>Minimum value:</translation>
    </message>
    <message>
        <source>Maximální hodnota:</source>
        <translation>Maximum value:</translation>
    </message>
</context>
<context>
    <name>Enums</name>
    <message>
        <source>Žádná</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Uživatel</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>Master service</source>
        <translation>Master service</translation>
    </message>
    <message>
        <source>Factory</source>
        <translation>Factory</translation>
    </message>
    <message>
        <source>TecoRoute</source>
        <translation>TecoRoute</translation>
    </message>
    <message>
        <source>UDP</source>
        <translation>UDP</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Nespecifikovaná chyba aplikace.</source>
        <translation>Unspecified application error.</translation>
    </message>
    <message>
        <source>Chyba komunikace se zařízením.</source>
        <translation>Error communicating with the device.</translation>
    </message>
    <message>
        <source>Chybné heslo.</source>
        <translation>Wrong password.</translation>
    </message>
    <message>
        <source>Výrobní číslo zařízení není specifikované.</source>
        <translation>The device serial number is not specified.</translation>
    </message>
    <message>
        <source>Jméno zařízení není specifikované.</source>
        <translation>The device name is not specified.</translation>
    </message>
    <message>
        <source>Nepodařilo se načíst historii alarmů a událostí z databáze.</source>
        <translation>Could not load the alarm and event history from the database.</translation>
    </message>
    <message>
        <source>Databázová operace skončila s chybou.</source>
        <translation>The database operation failed.</translation>
    </message>
    <message>
        <source>Výrobní číslo nesouhlasí s číslem v záloze.</source>
        <translation>The serial number does not match the one in the backup.</translation>
    </message>
    <message>
        <source>Neznámá chyba.</source>
        <translation>Unknown error.</translation>
    </message>
    <message>
        <source>&amp;Nové připojení</source>
        <translation>&amp;New connection</translation>
    </message>
    <message>
        <source>&amp;Otevřít připojení</source>
        <translation>&amp;Open connection</translation>
    </message>
    <message>
        <source>O&amp;tevřít data</source>
        <translation>Open &amp;data</translation>
    </message>
    <message>
        <source>&amp;Zavřít</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>Ukončit &amp;aplikaci</source>
        <translation>&amp;Quit application</translation>
    </message>
    <message>
        <source>&amp;Základní</source>
        <translation>&amp;Basic</translation>
    </message>
    <message>
        <source>&amp;Podrobná</source>
        <translation>&amp;Detailed</translation>
    </message>
    <message>
        <source>&amp;Velmi podrobná</source>
        <translation>&amp;Very detailed</translation>
    </message>
    <message>
        <source>&amp;Automaticky připojit k zařízení</source>
        <translation>&amp;Auto-connect to device</translation>
    </message>
    <message>
        <source>&amp;Vyjmout</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>&amp;Kopírovat</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>V&amp;ložit ze schránky</source>
        <translation>&amp;Paste from clipboard</translation>
    </message>
    <message>
        <source>&amp;Zpět</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>Znov&amp;u</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>&amp;Připojit</source>
        <translation>&amp;Connect</translation>
    </message>
    <message>
        <source>&amp;Odpojit</source>
        <translation>&amp;Disconnect</translation>
    </message>
    <message>
        <source>&amp;Změnit jazyk...</source>
        <translation>&amp;Change language...</translation>
    </message>
    <message>
        <source>Načtení historie alarmů a událostí</source>
        <translation>Load alarm and event history</translation>
    </message>
    <message>
        <source>Vymazání historie alarmů a událostí...</source>
        <translation>Delete alarm and event history...</translation>
    </message>
    <message>
        <source>Vytvořit nový monitoring ...</source>
        <translation>Create new monitoring ...</translation>
    </message>
    <message>
        <source>Start monitorování</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>Pozastavení monitorování</source>
        <translation>Pause monitoring</translation>
    </message>
    <message>
        <source>Ukončení monitorování ...</source>
        <translation>Stop monitoring ...</translation>
    </message>
    <message>
        <source>Zrušení monitoringu ...</source>
        <translation>Cancel monitoring ...</translation>
    </message>
    <message>
        <source>Záloha nastavení vybraných parametrů...</source>
        <translation>Back up selected parameter settings...</translation>
    </message>
    <message>
        <source>Kompletní záloha nastavení parametrů...</source>
        <translation>Full backup of parameter settings...</translation>
    </message>
    <message>
        <source>Vymazání vybraných záloh nastavení parametrů...</source>
        <translation>Delete selected parameter backups...</translation>
    </message>
    <message>
        <source>Obnovení zálohovaných parametrů...</source>
        <translation>Restore parameters from backup...</translation>
    </message>
    <message>
        <source>Porovnávání parametrů...</source>
        <translation>Compare parameters...</translation>
    </message>
    <message>
        <source>Ukončení porovnávání parametrů</source>
        <translation>End parameter comparison</translation>
    </message>
    <message>
        <source>Tisk vybraných parametrů</source>
        <translation>Print selected parameters</translation>
    </message>
    <message>
        <source>Záloha vybraných stavů...</source>
        <translation>Back up selected states...</translation>
    </message>
    <message>
        <source>Vymazání vybraných záloh stavů...</source>
        <translation>Delete selected state backups...</translation>
    </message>
    <message>
        <source>Porovnávání stavů...</source>
        <translation>Compare states...</translation>
    </message>
    <message>
        <source>Ukončení porovnávání stavů</source>
        <translation>End state comparison</translation>
    </message>
    <message>
        <source>Tisk vybraných stavů</source>
        <translation>Print selected states</translation>
    </message>
    <message>
        <source>Znovu načíst data z PLC</source>
        <translation>Reload data from PLC</translation>
    </message>
    <message>
        <source>Aktualizace aplikace</source>
        <translation>Application update</translation>
    </message>
    <message>
        <source>Aktualizace definičních souborů ze serveru</source>
        <translation>Update definition files from server</translation>
    </message>
    <message>
        <source>&amp;O aplikaci...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>&amp;Zařízení</source>
        <translation>&amp;Device</translation>
    </message>
    <message>
        <source>&amp;Nastavení</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>&amp;Správa</source>
        <translation>&amp;Administration</translation>
    </message>
    <message>
        <source>&amp;Správa aktivního zařízení</source>
        <translation>&amp;Administration of the active device</translation>
    </message>
    <message>
        <source>&amp;Jazyk</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>&amp;Úroveň logování</source>
        <translation>Lo&amp;gging level</translation>
    </message>
    <message>
        <source>Úpr&amp;avy</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>Ná&amp;pověda</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Připojení k novému zařízení</source>
        <translation>Connect to a new device</translation>
    </message>
    <message>
        <source>Kelmaris</source>
        <translation>Kelmaris</translation>
    </message>
    <message>
        <source>Data zařízení jsou otevřena</source>
        <translation>Device data opened</translation>
    </message>
    <message>
        <source>Otevření dat se nezdařilo!

Popis chyby: </source>
        <translation>Opening the data failed!

Error description: </translation>
    </message>
    <message>
        <source>Spuštění monitoringu se nezdařilo!

Popis chyby: </source>
        <translation>Starting the monitoring failed!

Error description: </translation>
    </message>
    <message>
        <source>Opravdu si přejete ukončit monitoring?</source>
        <translation>Do you really want to stop the monitoring?</translation>
    </message>
    <message>
        <source>Opravdu si přejete zrušit monitoring a vymazat uložené hodnoty?</source>
        <translation>Do you really want to cancel the monitoring and delete the stored values?</translation>
    </message>
    <message>
        <source>Opravdu si přejete vymazat všechny vybrané zálohy?</source>
        <translation>Do you really want to delete all selected backups?</translation>
    </message>
    <message>
        <source>Vymazání zálohy parametrů bylo úspěšně dokončeno.</source>
        <translation>The parameter backup was deleted successfully.</translation>
    </message>
    <message>
        <source>Vymazání zálohy stavů bylo úspěšně dokončeno.</source>
        <translation>The state backup was deleted successfully.</translation>
    </message>
    <message>
        <source>Vymazání zálohy parametrů se nezdařilo!

Popis chyby: </source>
        <translation>Deleting the parameter backup failed!

Error description: </translation>
    </message>
    <message>
        <source>Chyba vymazání zálohy stavů!

Popis chyby: </source>
        <translation>Error deleting the state backup!

Error description: </translation>
    </message>
    <message>
        <source>Chyba načtení parametrů ze zálohy!

Popis chyby: </source>
        <translation>Error loading parameters from the backup!

Error description: </translation>
    </message>
    <message>
        <source>Chyba načtení stavů ze zálohy!

Popis chyby: </source>
        <translation>Error loading states from the backup!

Error description: </translation>
    </message>
    <message>
        <source>Zařízení je připojeno</source>
        <translation>Device connected</translation>
    </message>
    <message>
        <source>Zařízení je odpojeno</source>
        <translation>Device disconnected</translation>
    </message>
    <message>
        <source>Nepodařilo se spustit načítání historie alarmů a událostí.</source>
        <translation>Could not start loading the alarm and event history.</translation>
    </message>
    <message>
        <source>načítání historie alarmů a událostí</source>
        <translation>loading alarm and event history</translation>
    </message>
    <message>
        <source>Načítání historie alarmů a událostí</source>
        <translation>Loading alarm and event history</translation>
    </message>
    <message>
        <source>Načítání historie alarmů a událostí bylo dokončeno</source>
        <translation>Alarm and event history loaded</translation>
    </message>
    <message>
        <source>Exportovaná data</source>
        <translation>Exported data</translation>
    </message>
    <message>
        <source>Soubory TQE (*.tqe)</source>
        <translation>TQE files (*.tqe)</translation>
    </message>
    <message>
        <source>Chyba vytvoření souboru
%1

Soubor musí mít příponu .tqe.</source>
        <translation>Error creating the file
%1

The file must have the extension .tqe.</translation>
    </message>
    <message>
        <source>Soubor již existuje. Přejete si ho přepsat?</source>
        <translation>The file already exists. Do you want to overwrite it?</translation>
    </message>
    <message>
        <source>Export dat byl úspěšně dokončen.</source>
        <translation>Data export completed successfully.</translation>
    </message>
    <message>
        <source>Export dat nebyl úspěšný.</source>
        <translation>Data export failed.</translation>
    </message>
    <message>
        <source>Je k dispozici aktualizace aplikace</source>
        <translation>An application update is available</translation>
    </message>
    <message>
        <source>Nová verze aplikace Kelmaris je připravena k aktualizaci.</source>
        <translation>A new version of Kelmaris is ready to be installed.</translation>
    </message>
    <message>
        <source>Aktuální verze:</source>
        <translation>Current version:</translation>
    </message>
    <message>
        <source>Nová verze:</source>
        <translation>New version:</translation>
    </message>
    <message>
        <source>Novější verze aplikace není k dispozici.</source>
        <translation>No newer version of the application is available.</translation>
    </message>
    <message>
        <source>Probíhá nahrávání nové verze aplikace</source>
        <translation>Downloading the new application version</translation>
    </message>
    <message>
        <source>Přerušit</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Chyba nahrávání nové verze aplikace.</source>
        <translation>Error downloading the new application version.</translation>
    </message>
    <message>
        <source>Instalační program se nepodařilo spustit.

Popis chyby: </source>
        <translation>Could not start the installer.

Error description: </translation>
    </message>
    <message>
        <source>Nepodařilo se stažení souboru: %1.</source>
        <translation>Could not download the file: %1.</translation>
    </message>
    <message>
        <source>Nepodařilo se vytvořit adresář: %1.</source>
        <translation>Could not create the directory: %1.</translation>
    </message>
    <message>
        <source>Nepodařilo se otevřít soubor &quot;%1&quot; pro zápis.</source>
        <translation>Could not open the file &quot;%1&quot; for writing.</translation>
    </message>
    <message>
        <source>Aktualizace definičních souborů byla úspěšně dokončena.</source>
        <translation>The definition files were updated successfully.</translation>
    </message>
    <message>
        <source>Adresa serveru aktualizací není nastavena.</source>
        <translation>The update server address is not set.</translation>
    </message>
    <message>
        <source>Adresa serveru definičních souborů není nastavena.</source>
        <translation>The definition file server address is not set.</translation>
    </message>
    <message>
        <source>Hodnoty monitoringu čekají na uložení do databáze (%1).

Počkat na jejich uložení? Jinak budou ztraceny.</source>
        <translation>Monitoring values are waiting to be stored in the database (%1).

Wait until they are stored? Otherwise they will be lost.</translation>
    </message>
    <message>
        <source>Čeká se na uložení hodnot monitoringu do databáze.</source>
        <translation>Waiting for the monitoring values to be stored in the database.</translation>
    </message>
    <message>
        <source>Načítání historie alarmů a událostí se nezdařilo!

Popis chyby: </source>
        <translation>Loading the alarm and event history failed!

Error description: </translation>
    </message>
    <message>
        <source>%1 se nezdařilo!

Popis chyby: %2</source>
        <translation>%1 failed!

Error description: %2</translation>
    </message>
    <message>
        <source>Probíhá export ...</source>
        <translation>Exporting ...</translation>
    </message>
    <message>
        <source>Vybraná záloha už v databázi není.</source>
        <translation>The selected backup is no longer in the database.</translation>
    </message>
    <message>
        <source>Vybrané zálohy už v databázi nejsou.</source>
        <translation>The selected backups are no longer in the database.</translation>
    </message>
    <message>
        <source>Vybraný monitoring už v databázi není.</source>
        <translation>The selected monitoring run is no longer in the database.</translation>
    </message>
    <message>
        <source>Vybrané monitoringy už v databázi nejsou.</source>
        <translation>The selected monitoring runs are no longer in the database.</translation>
    </message>
    <message>
        <source>Vybrané záznamy historie už v databázi nejsou.</source>
        <translation>The selected history records are no longer in the database.</translation>
    </message>
    <message>
        <source>Vybraná data už v databázi nejsou.</source>
        <translation>The selected data are no longer in the database.</translation>
    </message>
</context>
<context>
    <name>MonitoringLoadProgress</name>
    <message>
        <source>Načítání dat monitoringu %1</source>
        <translation>Loading data of monitoring %1</translation>
    </message>
</context>
<context>
    <name>PLC</name>
    <message>
        <source>TQ</source>
        <translation>TQ</translation>
    </message>
</context>
<context>
    <name>PLCChangeLanguageDlg</name>
    <message>
        <source>Změna jazyka</source>
        <translation>Change language</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PLCConnectDlg</name>
    <message>
        <source>Připojení k zařízení</source>
        <translation>Connect to device</translation>
    </message>
    <message>
        <source>Přímé připojení</source>
        <translation>Direct connection</translation>
    </message>
    <message>
        <source>TecoRoute</source>
        <translation>TecoRoute</translation>
    </message>
    <message>
        <source>Připojování</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Připojit</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Zapamatovat heslo</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>Zapsat do registru připojení</source>
        <translation>Add to the connection register</translation>
    </message>
    <message>
        <source>Chyba připojení k zařízení přes TecoRoute server!

Popis chyby: </source>
        <translation>Error connecting to the device via the TecoRoute server!

Error description: </translation>
    </message>
    <message>
        <source>Chyba připojení k zařízení!

Popis chyby: </source>
        <translation>Error connecting to the device!

Error description: </translation>
    </message>
</context>
<context>
    <name>PLCCreateBackupDlg</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Vytvoření zálohy vybraných stavů</source>
        <translation>Create backup of selected states</translation>
    </message>
    <message>
        <source>Vytvoření kompletní zálohy nastavení parametrů</source>
        <translation>Create full backup of parameter settings</translation>
    </message>
    <message>
        <source>Vytvoření zálohy nastavení vybraných parametrů</source>
        <translation>Create backup of selected parameter settings</translation>
    </message>
    <message>
        <source>Jméno:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Popis:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Záloha byla úspěšně vytvořena.</source>
        <translation>The backup was created successfully.</translation>
    </message>
    <message>
        <source>Chyba vytvoření zálohy!

Popis chyby: </source>
        <translation>Error creating the backup!

Error description: </translation>
    </message>
</context>
<context>
    <name>PLCDataWidget</name>
    <message>
        <source>Výběr zálohy</source>
        <translation>Select backup</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Chyba načtení parametrů ze zálohy!</source>
        <translation>Error loading parameters from the backup!</translation>
    </message>
    <message>
        <source>Chyba načtení stavů ze zálohy!</source>
        <translation>Error loading states from the backup!</translation>
    </message>
    <message>
        <source>

Popis chyby: </source>
        <translation>

Error description: </translation>
    </message>
</context>
<context>
    <name>PLCDb</name>
    <message>
        <source>Kompletní</source>
        <translation>Full</translation>
    </message>
    <message>
        <source>Částečná</source>
        <translation>Partial</translation>
    </message>
</context>
<context>
    <name>PLCDeleteHistoryDlg</name>
    <message>
        <source>Vymazání historie alarmů a událostí</source>
        <translation>Delete alarm and event history</translation>
    </message>
    <message>
        <source>Vše</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Měsíc</source>
        <translation>One month</translation>
    </message>
    <message>
        <source>Půl roku</source>
        <translation>Six months</translation>
    </message>
    <message>
        <source>Rok</source>
        <translation>One year</translation>
    </message>
    <message>
        <source>Dva roky</source>
        <translation>Two years</translation>
    </message>
    <message>
        <source>Pět let</source>
        <translation>Five years</translation>
    </message>
    <message>
        <source>Vymazat historii starší než:</source>
        <translation>Delete history older than:</translation>
    </message>
    <message>
        <source>Vymazat</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Opravdu si přejete vymazat všechnu uloženou historii alarmů a událostí zařízení</source>
        <translation>Do you really want to delete all stored alarm and event history of the device</translation>
    </message>
    <message>
        <source>vzniklou před</source>
        <translation>recorded before</translation>
    </message>
    <message>
        <source>Vymazání historie se nezdařilo!

Popis chyby: </source>
        <translation>Deleting the history failed!

Error description: </translation>
    </message>
</context>
<context>
    <name>PLCExportHistoryToExcel</name>
    <message>
        <source>Signatura</source>
        <translation>Signature</translation>
    </message>
    <message>
        <source>Datum a čas</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Zač./kon.</source>
        <translation>Start/end</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Událost</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Chyba při práci s aplikací Microsoft Excel.</source>
        <translation>Error while working with Microsoft Excel.</translation>
    </message>
</context>
<context>
    <name>PLCHistoryListDM</name>
    <message>
        <source>Signatura</source>
        <translation>Signature</translation>
    </message>
    <message>
        <source>Datum a čas</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Událost</source>
        <translation>Event</translation>
    </message>
</context>
<context>
    <name>PLCHistoryLoadBars</name>
    <message>
        <source>načítání historie alarmů a událostí</source>
        <translation>loading alarm and event history</translation>
    </message>
</context>
<context>
    <name>PLCMenuTreeTab</name>
    <message>
        <source>Vybrat pro tisk</source>
        <translation>Select for printing</translation>
    </message>
    <message>
        <source>Odebrat pro tisk</source>
        <translation>Remove from printing</translation>
    </message>
    <message>
        <source>Sbal vše</source>
        <translation>Collapse all</translation>
    </message>
    <message>
        <source>Rozbal vše</source>
        <translation>Expand all</translation>
    </message>
    <message>
        <source>Zobrazit nápovědu</source>
        <translation>Show help</translation>
    </message>
</context>
<context>
    <name>PLCMonitoringBacklog</name>
    <message>
        <source>Spuštění monitoringu</source>
        <translation>Starting the monitoring</translation>
    </message>
    <message>
        <source>Pozastavení monitoringu</source>
        <translation>Pausing the monitoring</translation>
    </message>
    <message>
        <source>Obnovení monitoringu</source>
        <translation>Resuming the monitoring</translation>
    </message>
    <message>
        <source>Přidání parametru do monitoringu</source>
        <translation>Adding a parameter to the monitoring</translation>
    </message>
    <message>
        <source>Odebrání parametru z monitoringu</source>
        <translation>Removing a parameter from the monitoring</translation>
    </message>
    <message>
        <source>Ukončení monitoringu</source>
        <translation>Ending the monitoring</translation>
    </message>
    <message>
        <source>Zrušení monitoringu</source>
        <translation>Cancelling the monitoring</translation>
    </message>
    <message>
        <source>Odstranění monitoringů</source>
        <translation>Deleting the monitorings</translation>
    </message>
    <message>
        <source>program skončil dříve, než je databáze přijala</source>
        <translation>the program ended before the database took them</translation>
    </message>
    <message>
        <source>program skončil dříve, než je databáze odstranila</source>
        <translation>the program ended before the database deleted them</translation>
    </message>
    <message>
        <source>databáze zůstala zamčena</source>
        <translation>the database stayed locked</translation>
    </message>
    <message>
        <source>databázi se nepodařilo otevřít</source>
        <translation>the database could not be opened</translation>
    </message>
    <message>
        <source>databáze nevrátila číslo nového záznamu</source>
        <translation>the database returned no number for the new record</translation>
    </message>
</context>
<context>
    <name>PLCMonitoringEditDlg</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Vytvoření nového monitoringu</source>
        <translation>Create new monitoring</translation>
    </message>
    <message>
        <source>Název:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Popis:</source>
        <translation>Description:</translation>
    </message>
</context>
<context>
    <name>PLCOpenDataDlg</name>
    <message>
        <source>Otevřít data</source>
        <translation>Open data</translation>
    </message>
    <message>
        <source>Typ zařízení</source>
        <translation>Device type</translation>
    </message>
    <message>
        <source>Výrobní číslo</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Chyba načtení seznamu zařízení z databáze.</source>
        <translation>Error loading the device list from the database.</translation>
    </message>
    <message>
        <source>Otevřít</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Odstranit</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Importovaná data</source>
        <translation>Imported data</translation>
    </message>
    <message>
        <source>Soubory TQE (*.tqe)</source>
        <translation>TQE files (*.tqe)</translation>
    </message>
    <message>
        <source>Chyba otevření souboru
%1

Soubor musí mít příponu .tqe.</source>
        <translation>Error opening the file
%1

The file must have the extension .tqe.</translation>
    </message>
    <message>
        <source>Import dat uspěšně dokončen.</source>
        <translation>Data import completed successfully.</translation>
    </message>
    <message>
        <source>Import dat nebyl úspěšný.</source>
        <translation>Data import failed.</translation>
    </message>
    <message>
        <source>Opravdu si přejete vybrané zařízení ostranit z databáze?</source>
        <translation>Do you really want to remove the selected device from the database?</translation>
    </message>
    <message>
        <source>Zařízení je otevřené v záložce, nelze ho odstranit.</source>
        <translation>The device is open in a tab and cannot be removed.</translation>
    </message>
    <message>
        <source>Zařízení bylo odstraněno z databáze.</source>
        <translation>The device was removed from the database.</translation>
    </message>
    <message>
        <source>Zařízení se nepodařilo z databáze odstranit.
Detail chyby:%1</source>
        <translation>Could not remove the device from the database.
Error detail:%1</translation>
    </message>
    <message>
        <source>Probíhá import ...</source>
        <translation>Importing ...</translation>
    </message>
</context>
<context>
    <name>PLCOpenDlg</name>
    <message>
        <source>Registr připojení</source>
        <translation>Connection register</translation>
    </message>
    <message>
        <source>Typ zařízení</source>
        <translation>Device type</translation>
    </message>
    <message>
        <source>Výrobní číslo</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Verze software</source>
        <translation>Software version</translation>
    </message>
    <message>
        <source>Chyba načtení seznamu zařízení z databáze.</source>
        <translation>Error loading the device list from the database.</translation>
    </message>
    <message>
        <source>Připojit</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Odstranit</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PLCPrint</name>
    <message>
        <source>Parametry</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Stavy</source>
        <translation>States</translation>
    </message>
    <message>
        <source>Regulace</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>Monitorování</source>
        <translation>Monitoring</translation>
    </message>
    <message>
        <source>Historie</source>
        <translation>History</translation>
    </message>
    <message>
        <source>Typ zařízení:</source>
        <translation>Device type:</translation>
    </message>
    <message>
        <source>Výrobní číslo:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>Verze SW:</source>
        <translation>SW version:</translation>
    </message>
    <message>
        <source>Typ dat:</source>
        <translation>Data type:</translation>
    </message>
    <message>
        <source>Tisk</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Lze tisknout pouze na formát A4.</source>
        <translation>Printing is only possible on A4 paper.</translation>
    </message>
    <message>
        <source>Chyba při zahájení tisku.</source>
        <translation>Error starting the print job.</translation>
    </message>
    <message>
        <source>Chybí soubor &apos;CompanyHeader.html&apos; pro tisk firemních údajů.</source>
        <translation>The file &apos;CompanyHeader.html&apos; for printing the company details is missing.</translation>
    </message>
    <message>
        <source>Kelmaris verze %1</source>
        <translation>Kelmaris version %1</translation>
    </message>
    <message>
        <source>str. %1 z %2</source>
        <translation>page %1 of %2</translation>
    </message>
    <message>
        <source>Tisk se nezdařil.</source>
        <translation>Printing failed.</translation>
    </message>
</context>
<context>
    <name>PLCPrintChart</name>
    <message>
        <source>Tisk</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Vytvoření grafu selhalo!</source>
        <translation>Creating the chart failed!</translation>
    </message>
</context>
<context>
    <name>PLCPrintContent</name>
    <message>
        <source>Kód</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Hodnota</source>
        <translation>Value</translation>
    </message>
</context>
<context>
    <name>PLCPrintHistory</name>
    <message>
        <source>Probíhá tisk ...</source>
        <translation>Printing ...</translation>
    </message>
</context>
<context>
    <name>PLCRestoreBackupDlg</name>
    <message>
        <source>Aktualizace hodnot</source>
        <translation>Updating values</translation>
    </message>
    <message>
        <source>Spustit</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Zavřít</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Obnova parametrů ze zálohy</source>
        <translation>Restore parameters from backup</translation>
    </message>
    <message>
        <source>Chyba načtení seznamu záloh.</source>
        <translation>Error loading the list of backups.</translation>
    </message>
    <message>
        <source>Obnova parametrů ze zálohy byla předčasně ukončena. Některé parametry nebylo možné obnovit.</source>
        <translation>Restoring the parameters from the backup ended early. Some parameters could not be restored.</translation>
    </message>
    <message>
        <source>Chyba obnovení parametrů ze zálohy!

Popis chyby: </source>
        <translation>Error restoring parameters from the backup!

Error description: </translation>
    </message>
    <message>
        <source>Nebyly nalezeny žádné parametry.</source>
        <translation>No parameters were found.</translation>
    </message>
    <message>
        <source>Ukončit</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Byla provedena obnova parametrů ze zálohy.</source>
        <translation>The parameters were restored from the backup.</translation>
    </message>
    <message>
        <source>Žádný z parametrů zálohy (%1) nelze do tohoto zařízení obnovit: vyžadují vyšší úroveň oprávnění, nebo je zařízení nemá ve stejné podobě.</source>
        <translation>None of the backup&apos;s parameters (%1) can be restored to this device: they require a higher authorization level, or the device does not have them in the same form.</translation>
    </message>
</context>
<context>
    <name>PLCSelectBackupDlg</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Vymazání zálohy parametrů zařízení</source>
        <translation>Delete device parameter backup</translation>
    </message>
    <message>
        <source>Výběr zálohy parametrů zařízení</source>
        <translation>Select device parameter backup</translation>
    </message>
    <message>
        <source>Vymazání zálohy stavů zařízení</source>
        <translation>Delete device state backup</translation>
    </message>
    <message>
        <source>Výběr zálohy stavů zařízení</source>
        <translation>Select device state backup</translation>
    </message>
    <message>
        <source>Chyba načtení seznamu záloh!</source>
        <translation>Error loading the list of backups!</translation>
    </message>
</context>
<context>
    <name>PLCSelectFromTecoRouteDlg</name>
    <message>
        <source>Vybrat</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Vybrat zařízení</source>
        <translation>Select device</translation>
    </message>
    <message>
        <source>Jméno zařízení</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>Stav</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Popis</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>PLCStatusLabel</name>
    <message>
        <source>&amp;Zavřít</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>&amp;Změnit jazyk...</source>
        <translation>&amp;Change language...</translation>
    </message>
    <message>
        <source>Adresa:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Autorizace:</source>
        <translation>Authorization:</translation>
    </message>
    <message>
        <source>Jazyk:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>Verze software:</source>
        <translation>Software version:</translation>
    </message>
    <message>
        <source>Stav:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Připojené</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Nepřipojené</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Komunikace:</source>
        <translation>Communication:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Došlo k chybě</source>
        <translation>An error occurred</translation>
    </message>
</context>
<context>
    <name>PLCWEventAndAlarmHistory</name>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Tisk vybraných alarmů a událostí</source>
        <translation>Print selected alarms and events</translation>
    </message>
    <message>
        <source>Zobraz pouze alarmy</source>
        <translation>Show alarms only</translation>
    </message>
    <message>
        <source>  Filtr zobrazení alarmů  </source>
        <translation>  Alarm display filter  </translation>
    </message>
    <message>
        <source>Exportovaná data</source>
        <translation>Exported data</translation>
    </message>
    <message>
        <source>Soubory TQE (*.tqe)</source>
        <translation>TQE files (*.tqe)</translation>
    </message>
    <message>
        <source>Sešit aplikace Excel (*.xlsx)</source>
        <translation>Excel workbook (*.xlsx)</translation>
    </message>
    <message>
        <source>Chyba vytvoření souboru
%1

Soubor musí mít příponu .tqe nebo .xlsx.</source>
        <translation>Error creating the file
%1

The file must have the extension .tqe or .xlsx.</translation>
    </message>
    <message>
        <source>Soubor &quot;%1&quot; již existuje.

Přejete si ho přepsat?</source>
        <translation>The file &quot;%1&quot; already exists.

Do you want to overwrite it?</translation>
    </message>
    <message>
        <source>Export dat byl úspěšně dokončen.</source>
        <translation>Data export completed successfully.</translation>
    </message>
    <message>
        <source>Export dat nebyl úspěšný.</source>
        <translation>Data export failed.</translation>
    </message>
    <message>
        <source>Probíhá export ...</source>
        <translation>Exporting ...</translation>
    </message>
    <message>
        <source>Export do Excelu</source>
        <translation>Export to Excel</translation>
    </message>
    <message>
        <source>Export dat byl úspěšně dokončen.

Sešit je uložen v souboru
%1

Systém ho nedokázal otevřít. Otevřete ho programem pro sešity aplikace Excel.</source>
        <translation>Data export completed successfully.

The workbook is saved in the file
%1

The system could not open it. Open it with a program for Excel workbooks.</translation>
    </message>
    <message>
        <source>Vybrané záznamy historie už v databázi nejsou.

Nic nebylo exportováno.</source>
        <translation>The selected history records are no longer in the database.

Nothing was exported.</translation>
    </message>
</context>
<context>
    <name>PLCWGraph2D</name>
    <message>
        <source>Zobrazit graf</source>
        <translation>Show chart</translation>
    </message>
    <message>
        <source>Aktualizovat graf</source>
        <translation>Update chart</translation>
    </message>
    <message>
        <source>Tisk</source>
        <translation>Print</translation>
    </message>
</context>
<context>
    <name>PLCWGraph2DDataChart</name>
    <message>
        <source>Šipka</source>
        <translation>Pointer</translation>
    </message>
    <message>
        <source>Zvětšit</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Zmenšit</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Nastavení barvy</source>
        <translation>Color setting</translation>
    </message>
    <message>
        <source>Změna barvy</source>
        <translation>Change color</translation>
    </message>
    <message>
        <source>Chyba při čtení dat!

Popis chyby: chyba komunikace.</source>
        <translation>Error reading data!

Error description: communication error.</translation>
    </message>
    <message>
        <source>Chyba při čtení dat!

Popis chyby: neplatný rozsah grafu.</source>
        <translation>Error reading data!

Error description: invalid chart range.</translation>
    </message>
    <message>
        <source>Načítání dat grafu %1</source>
        <translation>Loading data of chart %1</translation>
    </message>
    <message>
        <source>Chyba při čtení dat!

Popis chyby: Graf je zamčen jiným uživatelem.</source>
        <translation>Error reading data!

Error description: The chart is locked by another user.</translation>
    </message>
</context>
<context>
    <name>PLCWMonitoring</name>
    <message>
        <source>Odstranění vybraných monitoringů</source>
        <translation>Delete selected monitoring runs</translation>
    </message>
    <message>
        <source>Zobrazit jako graf</source>
        <translation>Show as chart</translation>
    </message>
    <message>
        <source>Zobrazit jako tabulku</source>
        <translation>Show as table</translation>
    </message>
    <message>
        <source>Tisk</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Seznam monitoringů</source>
        <translation>Monitoring runs</translation>
    </message>
    <message>
        <source>Opravdu si přejete odstranit všechny vybrané monitoringy?</source>
        <translation>Do you really want to delete all selected monitoring runs?</translation>
    </message>
    <message>
        <source>Monitoring je pozastaven.</source>
        <translation>Monitoring is paused.</translation>
    </message>
    <message>
        <source>Monitoring je pozastaven a nemá vybrány žádné parametry!</source>
        <translation>Monitoring is paused and has no parameters selected!</translation>
    </message>
    <message>
        <source>Monitoring je spuštěn.</source>
        <translation>Monitoring is running.</translation>
    </message>
    <message>
        <source>Monitoring je spuštěn, ale nejsou zvoleny žádné parametry!</source>
        <translation>Monitoring is running, but no parameters are selected!</translation>
    </message>
    <message>
        <source>Monitoring je připraven pro spuštění.</source>
        <translation>Monitoring is ready to start.</translation>
    </message>
    <message>
        <source>Monitoring nemá vybrány žádné parametry!</source>
        <translation>Monitoring has no parameters selected!</translation>
    </message>
    <message>
        <source>Řídicí systém neodpovídá, hodnoty se nezaznamenávají.</source>
        <translation>The controller does not answer, no values are being recorded.</translation>
    </message>
    <message>
        <source>Hodnoty monitoringu se nedaří uložit do databáze: %1</source>
        <translation>Monitoring values cannot be stored in the database: %1</translation>
    </message>
    <message>
        <source>Databáze je zamčena, na uložení čeká hodnot: %1.</source>
        <translation>The database is locked, values waiting to be stored: %1.</translation>
    </message>
    <message>
        <source>Na uložení do databáze čeká hodnot: %1.</source>
        <translation>Values waiting to be stored in the database: %1.</translation>
    </message>
    <message>
        <source>Neuložené hodnoty monitoringu: %1!</source>
        <translation>Monitoring values not stored: %1!</translation>
    </message>
    <message>
        <source>%1 se nezdařilo: %2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>Databáze je zamčena.</source>
        <translation>The database is locked.</translation>
    </message>
</context>
<context>
    <name>PLCWMonitoringDataChart</name>
    <message>
        <source>Šipka</source>
        <translation>Pointer</translation>
    </message>
    <message>
        <source>Zvětšit</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Zmenšit</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Obnovovat</source>
        <translation>Auto refresh</translation>
    </message>
    <message>
        <source>Od:</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>Do:</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>Chyba načtení dat z databáze!

Popis chyby: </source>
        <translation>Error loading data from the database!

Error description: </translation>
    </message>
    <message>
        <source>Změna barvy</source>
        <translation>Change color</translation>
    </message>
</context>
<context>
    <name>PLCWMonitoringDataGridDM</name>
    <message>
        <source>Chyba načtení dat z databáze!

Popis chyby: </source>
        <translation>Error loading data from the database!

Error description: </translation>
    </message>
    <message>
        <source>Datum a čas měření</source>
        <translation>Measurement date and time</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Hodnota</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Jednotka</source>
        <translation>Unit</translation>
    </message>
</context>
<context>
    <name>PLCWMonitoringListDM</name>
    <message>
        <source>Chyba načtení dat z databáze!

Popis chyby: </source>
        <translation>Error loading data from the database!

Error description: </translation>
    </message>
    <message>
        <source>Monitorování nebylo zahájeno</source>
        <translation>Monitoring not started</translation>
    </message>
    <message>
        <source>Monitorování nebylo ukončeno</source>
        <translation>Monitoring not finished</translation>
    </message>
    <message>
        <source>Čas prvního měření</source>
        <translation>Time of first measurement</translation>
    </message>
    <message>
        <source>Čas posledního měření</source>
        <translation>Time of last measurement</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Popis</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>PLCWPHONENUMEdit</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PLCWParams</name>
    <message>
        <source>O úroveň výš (Backspace)</source>
        <translation>Up one level (Backspace)</translation>
    </message>
</context>
<context>
    <name>PLCWParamsDM</name>
    <message>
        <source>Kód</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Hodnota</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Porovnávaná hodnota</source>
        <translation>Compared value</translation>
    </message>
    <message>
        <source>Jednotka</source>
        <translation>Unit</translation>
    </message>
</context>
<context>
    <name>PLCWTPROGEdit</name>
    <message>
        <source>Kopírovat den</source>
        <translation>Copy day</translation>
    </message>
    <message>
        <source>Vložit den</source>
        <translation>Paste day</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Zpět</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>PLCWidget</name>
    <message>
        <source>načítání parametrů a stavů</source>
        <translation>loading parameters and states</translation>
    </message>
    <message>
        <source>Aktuální datum a čas: %1</source>
        <translation>Current date and time: %1</translation>
    </message>
    <message>
        <source>Výrobní číslo zařízení bylo změněno.
Přejete si vytvořit nové připojení k tomuto zařízení?</source>
        <translation>The serial number of the device has changed.
Do you want to create a new connection to this device?</translation>
    </message>
    <message>
        <source>Veškerá data ze zařízení budou nadále ukládána do databáze pod staré výrobní číslo %1.</source>
        <translation>All data from the device will still be stored in the database under the old serial number %1.</translation>
    </message>
    <message>
        <source>Odebrat z monitoringu</source>
        <translation>Remove from monitoring</translation>
    </message>
    <message>
        <source>Přidat do monitoringu</source>
        <translation>Add to monitoring</translation>
    </message>
    <message>
        <source>Vybrat pro zálohování</source>
        <translation>Select for backup</translation>
    </message>
    <message>
        <source>Odebrat pro zálohování</source>
        <translation>Remove from backup</translation>
    </message>
</context>
<context>
    <name>TecoRouteComm</name>
    <message>
        <source>Chyba komunikace se serverem TecoRoute.</source>
        <translation>Error communicating with the TecoRoute server.</translation>
    </message>
    <message>
        <source>Chybný status v &apos;HTTP response&apos; serveru TecoRoute.</source>
        <translation>Invalid status in the &apos;HTTP response&apos; of the TecoRoute server.</translation>
    </message>
    <message>
        <source>Neočekávaná délka dat v &apos;HTTP response&apos; serveru TecoRoute.</source>
        <translation>Unexpected data length in the &apos;HTTP response&apos; of the TecoRoute server.</translation>
    </message>
    <message>
        <source>Chybná hodnota hash v &apos;HTTP response&apos; ve stavu &apos;Password&apos;.</source>
        <translation>Invalid hash value in the &apos;HTTP response&apos; in state &apos;Password&apos;.</translation>
    </message>
    <message>
        <source>Chybné jméno zařízení v &apos;HTTP response&apos; ve stavu &apos;Select&apos;.</source>
        <translation>Invalid device name in the &apos;HTTP response&apos; in state &apos;Select&apos;.</translation>
    </message>
    <message>
        <source>Chybné jméno nebo heslo uživatele serveru TecoRoute.</source>
        <translation>Wrong user name or password for the TecoRoute server.</translation>
    </message>
    <message>
        <source>Nepovolená aplikace serveru TecoRoute.</source>
        <translation>Application not permitted by the TecoRoute server.</translation>
    </message>
    <message>
        <source>Zařízení není připojeno k serveru TecoRoute.</source>
        <translation>The device is not connected to the TecoRoute server.</translation>
    </message>
    <message>
        <source>Pro zařízení není uživatel registrován.</source>
        <translation>The user is not registered for the device.</translation>
    </message>
    <message>
        <source>Pro zařízení byl překročen povolený počet uživatelů.</source>
        <translation>The permitted number of users for the device has been exceeded.</translation>
    </message>
    <message>
        <source>Selhala ověřovací služba TecoRoute.</source>
        <translation>The TecoRoute authentication service failed.</translation>
    </message>
    <message>
        <source>Předplatné služby TecoRoute skončilo.</source>
        <translation>The TecoRoute subscription has expired.</translation>
    </message>
    <message>
        <source>Neočekávaná chyba v komunikaci se serverem TecoRoute.</source>
        <translation>Unexpected error in communication with the TecoRoute server.</translation>
    </message>
</context>
<context>
    <name>TecoRouteDlg</name>
    <message>
        <source>Nastavení serveru TecoRoute</source>
        <translation>TecoRoute server settings</translation>
    </message>
</context>
<context>
    <name>TecoRouteTab</name>
    <message>
        <source>Vybrat</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>TecoRoute server:</source>
        <translation>TecoRoute server:</translation>
    </message>
    <message>
        <source>Uživatelské jméno:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Uživatelské heslo:</source>
        <translation>User password:</translation>
    </message>
    <message>
        <source>Jméno zařízení:</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>Autorizace:</source>
        <translation>Authorization:</translation>
    </message>
    <message>
        <source>Heslo:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Chyba připojení k zařízení přes TecoRoute server!

Popis chyby: </source>
        <translation>Error connecting to the device via the TecoRoute server!

Error description: </translation>
    </message>
</context>
</TS>
