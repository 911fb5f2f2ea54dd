<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="cs_CZ">
<context>
    <name>AboutDlg</name>
    <message>
        <source>O aplikaci</source>
        <translation>Über</translation>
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
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Sériové číslo</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Název zálohy</source>
        <translation>Name der Sicherung</translation>
    </message>
    <message>
        <source>Typ zálohy</source>
        <translation>Sicherungstyp</translation>
    </message>
    <message>
        <source>Datum a čas</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
    <message>
        <source>Popis</source>
        <translation>Beschreibung</translation>
    </message>
</context>
<context>
    <name>ConnectionTab</name>
    <message>
        <source>Autorizace:</source>
        <translation>Berechtigung:</translation>
    </message>
    <message>
        <source>Heslo:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>IP adresa:</source>
        <translation>IP-Adresse:</translation>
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
        <translation>Minimalwert:</translation>
    </message>
    <message>
        <source>Maximální hodnota:</source>
        <translation>Maximalwert:</translation>
    </message>
</context>
<context>
    <name>Enums</name>
    <message>
        <source>Žádná</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Uživatel</source>
        <translation>Benutzer</translation>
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
        <translation>Nicht näher bezeichneter Anwendungsfehler.</translation>
    </message>
    <message>
        <source>Chyba komunikace se zařízením.</source>
        <translation>Fehler bei der Kommunikation mit dem Gerät.</translation>
    </message>
    <message>
        <source>Chybné heslo.</source>
        <translation>Falsches Passwort.</translation>
    </message>
    <message>
        <source>Výrobní číslo zařízení není specifikované.</source>
        <translation>Die Seriennummer des Geräts ist nicht angegeben.</translation>
    </message>
    <message>
        <source>Jméno zařízení není specifikované.</source>
        <translation>Der Gerätename ist nicht angegeben.</translation>
    </message>
    <message>
        <source>Nepodařilo se načíst historii alarmů a událostí z databáze.</source>
        <translation>Die Alarm- und Ereignishistorie konnte nicht aus der Datenbank geladen werden.</translation>
    </message>
    <message>
        <source>Databázová operace skončila s chybou.</source>
        <translation>Der Datenbankvorgang ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Výrobní číslo nesouhlasí s číslem v záloze.</source>
        <translation>Die Seriennummer stimmt nicht mit der in der Sicherung überein.</translation>
    </message>
    <message>
        <source>Neznámá chyba.</source>
        <translation>Unbekannter Fehler.</translation>
    </message>
    <message>
        <source>&amp;Nové připojení</source>
        <translation>&amp;Neue Verbindung</translation>
    </message>
    <message>
        <source>&amp;Otevřít připojení</source>
        <translation>Verbindung ö&amp;ffnen</translation>
    </message>
    <message>
        <source>O&amp;tevřít data</source>
        <translation>&amp;Daten öffnen</translation>
    </message>
    <message>
        <source>&amp;Zavřít</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Ukončit &amp;aplikaci</source>
        <translation>Anwendung &amp;beenden</translation>
    </message>
    <message>
        <source>&amp;Základní</source>
        <translation>&amp;Normal</translation>
    </message>
    <message>
        <source>&amp;Podrobná</source>
        <translation>&amp;Ausführlich</translation>
    </message>
    <message>
        <source>&amp;Velmi podrobná</source>
        <translation>&amp;Sehr ausführlich</translation>
    </message>
    <message>
        <source>&amp;Automaticky připojit k zařízení</source>
        <translation>&amp;Automatisch mit Gerät verbinden</translation>
    </message>
    <message>
        <source>&amp;Vyjmout</source>
        <translation>&amp;Ausschneiden</translation>
    </message>
    <message>
        <source>&amp;Kopírovat</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>V&amp;ložit ze schránky</source>
        <translation>Aus Zwischenablage &amp;einfügen</translation>
    </message>
    <message>
        <source>&amp;Zpět</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>Znov&amp;u</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Připojit</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>&amp;Odpojit</source>
        <translation>&amp;Trennen</translation>
    </message>
    <message>
        <source>&amp;Změnit jazyk...</source>
        <translation>&amp;Sprache ändern...</translation>
    </message>
    <message>
        <source>Načtení historie alarmů a událostí</source>
        <translation>Alarm- und Ereignishistorie laden</translation>
    </message>
    <message>
        <source>Vymazání historie alarmů a událostí...</source>
        <translation>Alarm- und Ereignishistorie löschen...</translation>
    </message>
    <message>
        <source>Vytvořit nový monitoring ...</source>
        <translation>Neue Aufzeichnung anlegen ...</translation>
    </message>
    <message>
        <source>Start monitorování</source>
        <translation>Aufzeichnung starten</translation>
    </message>
    <message>
        <source>Pozastavení monitorování</source>
        <translation>Aufzeichnung anhalten</translation>
    </message>
    <message>
        <source>Ukončení monitorování ...</source>
        <translation>Aufzeichnung beenden ...</translation>
    </message>
    <message>
        <source>Zrušení monitoringu ...</source>
        <translation>Aufzeichnung verwerfen ...</translation>
    </message>
    <message>
        <source>Záloha nastavení vybraných parametrů...</source>
        <translation>Einstellungen der ausgewählten Parameter sichern...</translation>
    </message>
    <message>
        <source>Kompletní záloha nastavení parametrů...</source>
        <translation>Vollständige Sicherung der Parametereinstellungen...</translation>
    </message>
    <message>
        <source>Vymazání vybraných záloh nastavení parametrů...</source>
        <translation>Ausgewählte Parametersicherungen löschen...</translation>
    </message>
    <message>
        <source>Obnovení zálohovaných parametrů...</source>
        <translation>Parameter aus Sicherung wiederherstellen...</translation>
    </message>
    <message>
        <source>Porovnávání parametrů...</source>
        <translation>Parameter vergleichen...</translation>
    </message>
    <message>
        <source>Ukončení porovnávání parametrů</source>
        <translation>Parametervergleich beenden</translation>
    </message>
    <message>
        <source>Tisk vybraných parametrů</source>
        <translation>Ausgewählte Parameter drucken</translation>
    </message>
    <message>
        <source>Záloha vybraných stavů...</source>
        <translation>Ausgewählte Zustände sichern...</translation>
    </message>
    <message>
        <source>Vymazání vybraných záloh stavů...</source>
        <translation>Ausgewählte Zustandssicherungen löschen...</translation>
    </message>
    <message>
        <source>Porovnávání stavů...</source>
        <translation>Zustände vergleichen...</translation>
    </message>
    <message>
        <source>Ukončení porovnávání stavů</source>
        <translation>Zustandsvergleich beenden</translation>
    </message>
    <message>
        <source>Tisk vybraných stavů</source>
        <translation>Ausgewählte Zustände drucken</translation>
    </message>
    <message>
        <source>Znovu načíst data z PLC</source>
        <translation>Daten vom Regler neu laden</translation>
    </message>
    <message>
        <source>Aktualizace aplikace</source>
        <translation>Programmaktualisierung</translation>
    </message>
    <message>
        <source>Aktualizace definičních souborů ze serveru</source>
        <translation>Definitionsdateien vom Server aktualisieren</translation>
    </message>
    <message>
        <source>&amp;O aplikaci...</source>
        <translation>&amp;Über...</translation>
    </message>
    <message>
        <source>&amp;Zařízení</source>
        <translation>&amp;Gerät</translation>
    </message>
    <message>
        <source>&amp;Nastavení</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Správa</source>
        <translation>&amp;Verwaltung</translation>
    </message>
    <message>
        <source>&amp;Správa aktivního zařízení</source>
        <translation>&amp;Verwaltung des aktiven Geräts</translation>
    </message>
    <message>
        <source>&amp;Jazyk</source>
        <translation>&amp;Sprache</translation>
    </message>
    <message>
        <source>&amp;Úroveň logování</source>
        <translation>&amp;Protokollierungsstufe</translation>
    </message>
    <message>
        <source>Úpr&amp;avy</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Ná&amp;pověda</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Připojení k novému zařízení</source>
        <translation>Verbindung zu einem neuen Gerät herstellen</translation>
    </message>
    <message>
        <source>Kelmaris</source>
        <translation>Kelmaris</translation>
    </message>
    <message>
        <source>Data zařízení jsou otevřena</source>
        <translation>Gerätedaten geöffnet</translation>
    </message>
    <message>
        <source>Otevření dat se nezdařilo!

Popis chyby: </source>
        <translation>Öffnen der Daten fehlgeschlagen!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Spuštění monitoringu se nezdařilo!

Popis chyby: </source>
        <translation>Starten der Aufzeichnung fehlgeschlagen!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Opravdu si přejete ukončit monitoring?</source>
        <translation>Möchten Sie die Aufzeichnung wirklich beenden?</translation>
    </message>
    <message>
        <source>Opravdu si přejete zrušit monitoring a vymazat uložené hodnoty?</source>
        <translation>Möchten Sie die Aufzeichnung wirklich verwerfen und die gespeicherten Werte löschen?</translation>
    </message>
    <message>
        <source>Opravdu si přejete vymazat všechny vybrané zálohy?</source>
        <translation>Möchten Sie wirklich alle ausgewählten Sicherungen löschen?</translation>
    </message>
    <message>
        <source>Vymazání zálohy parametrů bylo úspěšně dokončeno.</source>
        <translation>Die Parametersicherung wurde erfolgreich gelöscht.</translation>
    </message>
    <message>
        <source>Vymazání zálohy stavů bylo úspěšně dokončeno.</source>
        <translation>Die Zustandssicherung wurde erfolgreich gelöscht.</translation>
    </message>
    <message>
        <source>Vymazání zálohy parametrů se nezdařilo!

Popis chyby: </source>
        <translation>Löschen der Parametersicherung fehlgeschlagen!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Chyba vymazání zálohy stavů!

Popis chyby: </source>
        <translation>Fehler beim Löschen der Zustandssicherung!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Chyba načtení parametrů ze zálohy!

Popis chyby: </source>
        <translation>Fehler beim Laden der Parameter aus der Sicherung!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Chyba načtení stavů ze zálohy!

Popis chyby: </source>
        <translation>Fehler beim Laden der Zustände aus der Sicherung!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Zařízení je připojeno</source>
        <translation>Gerät verbunden</translation>
    </message>
    <message>
        <source>Zařízení je odpojeno</source>
        <translation>Gerät getrennt</translation>
    </message>
    <message>
        <source>Nepodařilo se spustit načítání historie alarmů a událostí.</source>
        <translation>Das Laden der Alarm- und Ereignishistorie konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>načítání historie alarmů a událostí</source>
        <translation>Laden der Alarm- und Ereignishistorie</translation>
    </message>
    <message>
        <source>Načítání historie alarmů a událostí</source>
        <translation>Laden der Alarm- und Ereignishistorie</translation>
    </message>
    <message>
        <source>Načítání historie alarmů a událostí bylo dokončeno</source>
        <translation>Alarm- und Ereignishistorie geladen</translation>
    </message>
    <message>
        <source>Exportovaná data</source>
        <translation>Exportierte Daten</translation>
    </message>
    <message>
        <source>Soubory TQE (*.tqe)</source>
        <translation>TQE-Dateien (*.tqe)</translation>
    </message>
    <message>
        <source>Chyba vytvoření souboru
%1

Soubor musí mít příponu .tqe.</source>
        <translation>Fehler beim Erstellen der Datei
%1

Die Datei muss die Endung .tqe haben.</translation>
    </message>
    <message>
        <source>Soubor již existuje. Přejete si ho přepsat?</source>
        <translation>Die Datei existiert bereits. Möchten Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>Export dat byl úspěšně dokončen.</source>
        <translation>Datenexport erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Export dat nebyl úspěšný.</source>
        <translation>Datenexport fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Je k dispozici aktualizace aplikace</source>
        <translation>Eine Programmaktualisierung ist verfügbar</translation>
    </message>
    <message>
        <source>Nová verze aplikace Kelmaris je připravena k aktualizaci.</source>
        <translation>Eine neue Version von Kelmaris steht zur Installation bereit.</translation>
    </message>
    <message>
        <source>Aktuální verze:</source>
        <translation>Aktuelle Version:</translation>
    </message>
    <message>
        <source>Nová verze:</source>
        <translation>Neue Version:</translation>
    </message>
    <message>
        <source>Novější verze aplikace není k dispozici.</source>
        <translation>Es ist keine neuere Programmversion verfügbar.</translation>
    </message>
    <message>
        <source>Probíhá nahrávání nové verze aplikace</source>
        <translation>Neue Programmversion wird heruntergeladen</translation>
    </message>
    <message>
        <source>Přerušit</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Chyba nahrávání nové verze aplikace.</source>
        <translation>Fehler beim Herunterladen der neuen Programmversion.</translation>
    </message>
    <message>
        <source>Instalační program se nepodařilo spustit.

Popis chyby: </source>
        <translation>Das Installationsprogramm konnte nicht gestartet werden.

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Nepodařilo se stažení souboru: %1.</source>
        <translation>Die Datei konnte nicht heruntergeladen werden: %1.</translation>
    </message>
    <message>
        <source>Nepodařilo se vytvořit adresář: %1.</source>
        <translation>Das Verzeichnis konnte nicht angelegt werden: %1.</translation>
    </message>
    <message>
        <source>Nepodařilo se otevřít soubor &quot;%1&quot; pro zápis.</source>
        <translation>Die Datei „%1“ konnte nicht zum Schreiben geöffnet werden.</translation>
    </message>
    <message>
        <source>Aktualizace definičních souborů byla úspěšně dokončena.</source>
        <translation>Die Definitionsdateien wurden erfolgreich aktualisiert.</translation>
    </message>
    <message>
        <source>Adresa serveru aktualizací není nastavena.</source>
        <translation>Die Adresse des Update-Servers ist nicht eingestellt.</translation>
    </message>
    <message>
        <source>Adresa serveru definičních souborů není nastavena.</source>
        <translation>Die Adresse des Servers für Definitionsdateien ist nicht eingestellt.</translation>
    </message>
    <message>
        <source>Hodnoty monitoringu čekají na uložení do databáze (%1).

Počkat na jejich uložení? Jinak budou ztraceny.</source>
        <translation>Aufzeichnungswerte warten auf das Speichern in der Datenbank (%1).

Auf das Speichern warten? Andernfalls gehen sie verloren.</translation>
    </message>
    <message>
        <source>Čeká se na uložení hodnot monitoringu do databáze.</source>
        <translation>Es wird auf das Speichern der Aufzeichnungswerte in der Datenbank gewartet.</translation>
    </message>
    <message>
        <source>Načítání historie alarmů a událostí se nezdařilo!

Popis chyby: </source>
        <translation>Laden der Alarm- und Ereignishistorie fehlgeschlagen!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>%1 se nezdařilo!

Popis chyby: %2</source>
        <translation>%1 fehlgeschlagen!

Fehlerbeschreibung: %2</translation>
    </message>
    <message>
        <source>Probíhá export ...</source>
        <translation>Export läuft ...</translation>
    </message>
    <message>
        <source>Vybraná záloha už v databázi není.</source>
        <translation>Die ausgewählte Sicherung ist nicht mehr in der Datenbank.</translation>
    </message>
    <message>
        <source>Vybrané zálohy už v databázi nejsou.</source>
        <translation>Die ausgewählten Sicherungen sind nicht mehr in der Datenbank.</translation>
    </message>
    <message>
        <source>Vybraný monitoring už v databázi není.</source>
        <translation>Die ausgewählte Aufzeichnung ist nicht mehr in der Datenbank.</translation>
    </message>
    <message>
        <source>Vybrané monitoringy už v databázi nejsou.</source>
        <translation>Die ausgewählten Aufzeichnungen sind nicht mehr in der Datenbank.</translation>
    </message>
    <message>
        <source>Vybrané záznamy historie už v databázi nejsou.</source>
        <translation>Die ausgewählten Verlaufseinträge sind nicht mehr in der Datenbank.</translation>
    </message>
    <message>
        <source>Vybraná data už v databázi nejsou.</source>
        <translation>Die ausgewählten Daten sind nicht mehr in der Datenbank.</translation>
    </message>
</context>
<context>
    <name>MonitoringLoadProgress</name>
    <message>
        <source>Načítání dat monitoringu %1</source>
        <translation>Daten von Monitoring %1 werden geladen</translation>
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
        <translation>Sprache ändern</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>PLCConnectDlg</name>
    <message>
        <source>Připojení k zařízení</source>
        <translation>Verbindung zum Gerät</translation>
    </message>
    <message>
        <source>Přímé připojení</source>
        <translation>Direktverbindung</translation>
    </message>
    <message>
        <source>TecoRoute</source>
        <translation>TecoRoute</translation>
    </message>
    <message>
        <source>Připojování</source>
        <translation>Verbindung wird hergestellt</translation>
    </message>
    <message>
        <source>Připojit</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Zapamatovat heslo</source>
        <translation>Passwort speichern</translation>
    </message>
    <message>
        <source>Zapsat do registru připojení</source>
        <translation>In das Verbindungsregister eintragen</translation>
    </message>
    <message>
        <source>Chyba připojení k zařízení přes TecoRoute server!

Popis chyby: </source>
        <translation>Fehler beim Verbinden mit dem Gerät über den TecoRoute-Server!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Chyba připojení k zařízení!

Popis chyby: </source>
        <translation>Fehler beim Verbinden mit dem Gerät!

Fehlerbeschreibung: </translation>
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
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Vytvoření zálohy vybraných stavů</source>
        <translation>Sicherung der ausgewählten Zustände erstellen</translation>
    </message>
    <message>
        <source>Vytvoření kompletní zálohy nastavení parametrů</source>
        <translation>Vollständige Sicherung der Parametereinstellungen erstellen</translation>
    </message>
    <message>
        <source>Vytvoření zálohy nastavení vybraných parametrů</source>
        <translation>Sicherung der ausgewählten Parametereinstellungen erstellen</translation>
    </message>
    <message>
        <source>Jméno:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Popis:</source>
        <translation>Beschreibung:</translation>
    </message>
    <message>
        <source>Záloha byla úspěšně vytvořena.</source>
        <translation>Die Sicherung wurde erfolgreich erstellt.</translation>
    </message>
    <message>
        <source>Chyba vytvoření zálohy!

Popis chyby: </source>
        <translation>Fehler beim Erstellen der Sicherung!

Fehlerbeschreibung: </translation>
    </message>
</context>
<context>
    <name>PLCDataWidget</name>
    <message>
        <source>Výběr zálohy</source>
        <translation>Sicherung auswählen</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Chyba načtení parametrů ze zálohy!</source>
        <translation>Fehler beim Laden der Parameter aus der Sicherung!</translation>
    </message>
    <message>
        <source>Chyba načtení stavů ze zálohy!</source>
        <translation>Fehler beim Laden der Zustände aus der Sicherung!</translation>
    </message>
    <message>
        <source>

Popis chyby: </source>
        <translation>

Fehlerbeschreibung: </translation>
    </message>
</context>
<context>
    <name>PLCDb</name>
    <message>
        <source>Kompletní</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>Částečná</source>
        <translation>Teilweise</translation>
    </message>
</context>
<context>
    <name>PLCDeleteHistoryDlg</name>
    <message>
        <source>Vymazání historie alarmů a událostí</source>
        <translation>Alarm- und Ereignishistorie löschen</translation>
    </message>
    <message>
        <source>Vše</source>
        <translation>Alles</translation>
    </message>
    <message>
        <source>Měsíc</source>
        <translation>Ein Monat</translation>
    </message>
    <message>
        <source>Půl roku</source>
        <translation>Sechs Monate</translation>
    </message>
    <message>
        <source>Rok</source>
        <translation>Ein Jahr</translation>
    </message>
    <message>
        <source>Dva roky</source>
        <translation>Zwei Jahre</translation>
    </message>
    <message>
        <source>Pět let</source>
        <translation>Fünf Jahre</translation>
    </message>
    <message>
        <source>Vymazat historii starší než:</source>
        <translation>Historie löschen, älter als:</translation>
    </message>
    <message>
        <source>Vymazat</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Opravdu si přejete vymazat všechnu uloženou historii alarmů a událostí zařízení</source>
        <translation>Wirklich die gesamte gespeicherte Alarm- und Ereignishistorie löschen für das Gerät</translation>
    </message>
    <message>
        <source>vzniklou před</source>
        <translation>entstanden vor</translation>
    </message>
    <message>
        <source>Vymazání historie se nezdařilo!

Popis chyby: </source>
        <translation>Löschen der Historie fehlgeschlagen!

Fehlerbeschreibung: </translation>
    </message>
</context>
<context>
    <name>PLCExportHistoryToExcel</name>
    <message>
        <source>Signatura</source>
        <translation>Signatur</translation>
    </message>
    <message>
        <source>Datum a čas</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
    <message>
        <source>Zač./kon.</source>
        <translation>Beginn/Ende</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Událost</source>
        <translation>Ereignis</translation>
    </message>
    <message>
        <source>Chyba při práci s aplikací Microsoft Excel.</source>
        <translation>Fehler bei der Arbeit mit Microsoft Excel.</translation>
    </message>
</context>
<context>
    <name>PLCHistoryListDM</name>
    <message>
        <source>Signatura</source>
        <translation>Signatur</translation>
    </message>
    <message>
        <source>Datum a čas</source>
        <translation>Datum und Uhrzeit</translation>
    </message>
    <message>
        <source>Událost</source>
        <translation>Ereignis</translation>
    </message>
</context>
<context>
    <name>PLCHistoryLoadBars</name>
    <message>
        <source>načítání historie alarmů a událostí</source>
        <translation>Laden der Alarm- und Ereignishistorie</translation>
    </message>
</context>
<context>
    <name>PLCMenuTreeTab</name>
    <message>
        <source>Vybrat pro tisk</source>
        <translation>Zum Drucken auswählen</translation>
    </message>
    <message>
        <source>Odebrat pro tisk</source>
        <translation>Aus Druckauswahl entfernen</translation>
    </message>
    <message>
        <source>Sbal vše</source>
        <translation>Alle zuklappen</translation>
    </message>
    <message>
        <source>Rozbal vše</source>
        <translation>Alle aufklappen</translation>
    </message>
    <message>
        <source>Zobrazit nápovědu</source>
        <translation>Hilfe anzeigen</translation>
    </message>
</context>
<context>
    <name>PLCMonitoringBacklog</name>
    <message>
        <source>Spuštění monitoringu</source>
        <translation>Starten der Aufzeichnung</translation>
    </message>
    <message>
        <source>Pozastavení monitoringu</source>
        <translation>Anhalten der Aufzeichnung</translation>
    </message>
    <message>
        <source>Obnovení monitoringu</source>
        <translation>Fortsetzen der Aufzeichnung</translation>
    </message>
    <message>
        <source>Přidání parametru do monitoringu</source>
        <translation>Hinzufügen eines Parameters zur Aufzeichnung</translation>
    </message>
    <message>
        <source>Odebrání parametru z monitoringu</source>
        <translation>Entfernen eines Parameters aus der Aufzeichnung</translation>
    </message>
    <message>
        <source>Ukončení monitoringu</source>
        <translation>Beenden der Aufzeichnung</translation>
    </message>
    <message>
        <source>Zrušení monitoringu</source>
        <translation>Abbrechen der Aufzeichnung</translation>
    </message>
    <message>
        <source>Odstranění monitoringů</source>
        <translation>Löschen der Aufzeichnungen</translation>
    </message>
    <message>
        <source>program skončil dříve, než je databáze přijala</source>
        <translation>das Programm wurde beendet, bevor die Datenbank sie übernahm</translation>
    </message>
    <message>
        <source>program skončil dříve, než je databáze odstranila</source>
        <translation>das Programm wurde beendet, bevor die Datenbank sie löschte</translation>
    </message>
    <message>
        <source>databáze zůstala zamčena</source>
        <translation>die Datenbank blieb gesperrt</translation>
    </message>
    <message>
        <source>databázi se nepodařilo otevřít</source>
        <translation>die Datenbank konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>databáze nevrátila číslo nového záznamu</source>
        <translation>die Datenbank gab keine Nummer für den neuen Datensatz zurück</translation>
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
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Vytvoření nového monitoringu</source>
        <translation>Neue Aufzeichnung anlegen</translation>
    </message>
    <message>
        <source>Název:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Popis:</source>
        <translation>Beschreibung:</translation>
    </message>
</context>
<context>
    <name>PLCOpenDataDlg</name>
    <message>
        <source>Otevřít data</source>
        <translation>Daten öffnen</translation>
    </message>
    <message>
        <source>Typ zařízení</source>
        <translation>Gerätetyp</translation>
    </message>
    <message>
        <source>Výrobní číslo</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Chyba načtení seznamu zařízení z databáze.</source>
        <translation>Fehler beim Laden der Geräteliste aus der Datenbank.</translation>
    </message>
    <message>
        <source>Otevřít</source>
        <translation>Öffnen</translation>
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
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Importovaná data</source>
        <translation>Importierte Daten</translation>
    </message>
    <message>
        <source>Soubory TQE (*.tqe)</source>
        <translation>TQE-Dateien (*.tqe)</translation>
    </message>
    <message>
        <source>Chyba otevření souboru
%1

Soubor musí mít příponu .tqe.</source>
        <translation>Fehler beim Öffnen der Datei
%1

Die Datei muss die Endung .tqe haben.</translation>
    </message>
    <message>
        <source>Import dat uspěšně dokončen.</source>
        <translation>Datenimport erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Import dat nebyl úspěšný.</source>
        <translation>Datenimport fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Opravdu si přejete vybrané zařízení ostranit z databáze?</source>
        <translation>Möchten Sie das ausgewählte Gerät wirklich aus der Datenbank entfernen?</translation>
    </message>
    <message>
        <source>Zařízení je otevřené v záložce, nelze ho odstranit.</source>
        <translation>Das Gerät ist in einer Registerkarte geöffnet und kann nicht entfernt werden.</translation>
    </message>
    <message>
        <source>Zařízení bylo odstraněno z databáze.</source>
        <translation>Das Gerät wurde aus der Datenbank entfernt.</translation>
    </message>
    <message>
        <source>Zařízení se nepodařilo z databáze odstranit.
Detail chyby:%1</source>
        <translation>Das Gerät konnte nicht aus der Datenbank entfernt werden.
Fehlerdetail:%1</translation>
    </message>
    <message>
        <source>Probíhá import ...</source>
        <translation>Import läuft ...</translation>
    </message>
</context>
<context>
    <name>PLCOpenDlg</name>
    <message>
        <source>Registr připojení</source>
        <translation>Verbindungsregister</translation>
    </message>
    <message>
        <source>Typ zařízení</source>
        <translation>Gerätetyp</translation>
    </message>
    <message>
        <source>Výrobní číslo</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Verze software</source>
        <translation>Softwareversion</translation>
    </message>
    <message>
        <source>Chyba načtení seznamu zařízení z databáze.</source>
        <translation>Fehler beim Laden der Geräteliste aus der Datenbank.</translation>
    </message>
    <message>
        <source>Připojit</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Odstranit</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>PLCPrint</name>
    <message>
        <source>Parametry</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>Stavy</source>
        <translation>Zustände</translation>
    </message>
    <message>
        <source>Regulace</source>
        <translation>Regelung</translation>
    </message>
    <message>
        <source>Monitorování</source>
        <translation>Aufzeichnung</translation>
    </message>
    <message>
        <source>Historie</source>
        <translation>Historie</translation>
    </message>
    <message>
        <source>Typ zařízení:</source>
        <translation>Gerätetyp:</translation>
    </message>
    <message>
        <source>Výrobní číslo:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>Verze SW:</source>
        <translation>SW-Version:</translation>
    </message>
    <message>
        <source>Typ dat:</source>
        <translation>Datentyp:</translation>
    </message>
    <message>
        <source>Tisk</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Lze tisknout pouze na formát A4.</source>
        <translation>Drucken ist nur im Format A4 möglich.</translation>
    </message>
    <message>
        <source>Chyba při zahájení tisku.</source>
        <translation>Fehler beim Starten des Druckauftrags.</translation>
    </message>
    <message>
        <source>Chybí soubor &apos;CompanyHeader.html&apos; pro tisk firemních údajů.</source>
        <translation>Die Datei &apos;CompanyHeader.html&apos; für den Druck der Firmendaten fehlt.</translation>
    </message>
    <message>
        <source>Kelmaris verze %1</source>
        <translation>Kelmaris Version %1</translation>
    </message>
    <message>
        <source>str. %1 z %2</source>
        <translation>Seite %1 von %2</translation>
    </message>
    <message>
        <source>Tisk se nezdařil.</source>
        <translation>Drucken fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>PLCPrintChart</name>
    <message>
        <source>Tisk</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Vytvoření grafu selhalo!</source>
        <translation>Erstellen des Diagramms fehlgeschlagen!</translation>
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
        <translation>Wert</translation>
    </message>
</context>
<context>
    <name>PLCPrintHistory</name>
    <message>
        <source>Probíhá tisk ...</source>
        <translation>Druckvorgang läuft ...</translation>
    </message>
</context>
<context>
    <name>PLCRestoreBackupDlg</name>
    <message>
        <source>Aktualizace hodnot</source>
        <translation>Werte werden aktualisiert</translation>
    </message>
    <message>
        <source>Spustit</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Zavřít</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Obnova parametrů ze zálohy</source>
        <translation>Parameter aus Sicherung wiederherstellen</translation>
    </message>
    <message>
        <source>Chyba načtení seznamu záloh.</source>
        <translation>Fehler beim Laden der Sicherungsliste.</translation>
    </message>
    <message>
        <source>Obnova parametrů ze zálohy byla předčasně ukončena. Některé parametry nebylo možné obnovit.</source>
        <translation>Die Wiederherstellung der Parameter aus der Sicherung wurde vorzeitig beendet. Einige Parameter konnten nicht wiederhergestellt werden.</translation>
    </message>
    <message>
        <source>Chyba obnovení parametrů ze zálohy!

Popis chyby: </source>
        <translation>Fehler beim Wiederherstellen der Parameter aus der Sicherung!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Nebyly nalezeny žádné parametry.</source>
        <translation>Es wurden keine Parameter gefunden.</translation>
    </message>
    <message>
        <source>Ukončit</source>
        <translation>Stoppen</translation>
    </message>
    <message>
        <source>Byla provedena obnova parametrů ze zálohy.</source>
        <translation>Die Parameter wurden aus der Sicherung wiederhergestellt.</translation>
    </message>
    <message>
        <source>Žádný z parametrů zálohy (%1) nelze do tohoto zařízení obnovit: vyžadují vyšší úroveň oprávnění, nebo je zařízení nemá ve stejné podobě.</source>
        <translation>Keiner der Parameter der Sicherung (%1) kann in diesem Gerät wiederhergestellt werden: Sie erfordern eine höhere Berechtigungsstufe, oder das Gerät hat sie nicht in derselben Form.</translation>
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
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Vymazání zálohy parametrů zařízení</source>
        <translation>Parametersicherung des Geräts löschen</translation>
    </message>
    <message>
        <source>Výběr zálohy parametrů zařízení</source>
        <translation>Parametersicherung des Geräts auswählen</translation>
    </message>
    <message>
        <source>Vymazání zálohy stavů zařízení</source>
        <translation>Zustandssicherung des Geräts löschen</translation>
    </message>
    <message>
        <source>Výběr zálohy stavů zařízení</source>
        <translation>Zustandssicherung des Geräts auswählen</translation>
    </message>
    <message>
        <source>Chyba načtení seznamu záloh!</source>
        <translation>Fehler beim Laden der Sicherungsliste!</translation>
    </message>
</context>
<context>
    <name>PLCSelectFromTecoRouteDlg</name>
    <message>
        <source>Vybrat</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Vybrat zařízení</source>
        <translation>Gerät auswählen</translation>
    </message>
    <message>
        <source>Jméno zařízení</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Stav</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Popis</source>
        <translation>Beschreibung</translation>
    </message>
</context>
<context>
    <name>PLCStatusLabel</name>
    <message>
        <source>&amp;Zavřít</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>&amp;Změnit jazyk...</source>
        <translation>&amp;Sprache ändern...</translation>
    </message>
    <message>
        <source>Adresa:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>Autorizace:</source>
        <translation>Berechtigung:</translation>
    </message>
    <message>
        <source>Jazyk:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>Verze software:</source>
        <translation>Softwareversion:</translation>
    </message>
    <message>
        <source>Stav:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Připojené</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Nepřipojené</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Komunikace:</source>
        <translation>Kommunikation:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Došlo k chybě</source>
        <translation>Fehler aufgetreten</translation>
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
        <translation>Ausgewählte Alarme und Ereignisse drucken</translation>
    </message>
    <message>
        <source>Zobraz pouze alarmy</source>
        <translation>Nur Alarme anzeigen</translation>
    </message>
    <message>
        <source>  Filtr zobrazení alarmů  </source>
        <translation>  Filter der Alarmanzeige  </translation>
    </message>
    <message>
        <source>Exportovaná data</source>
        <translation>Exportierte Daten</translation>
    </message>
    <message>
        <source>Soubory TQE (*.tqe)</source>
        <translation>TQE-Dateien (*.tqe)</translation>
    </message>
    <message>
        <source>Sešit aplikace Excel (*.xlsx)</source>
        <translation>Excel-Arbeitsmappe (*.xlsx)</translation>
    </message>
    <message>
        <source>Chyba vytvoření souboru
%1

Soubor musí mít příponu .tqe nebo .xlsx.</source>
        <translation>Fehler beim Erstellen der Datei
%1

Die Datei muss die Endung .tqe oder .xlsx haben.</translation>
    </message>
    <message>
        <source>Soubor &quot;%1&quot; již existuje.

Přejete si ho přepsat?</source>
        <translation>Die Datei „%1“ existiert bereits.

Möchten Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>Export dat byl úspěšně dokončen.</source>
        <translation>Datenexport erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Export dat nebyl úspěšný.</source>
        <translation>Datenexport fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Probíhá export ...</source>
        <translation>Export läuft ...</translation>
    </message>
    <message>
        <source>Export do Excelu</source>
        <translation>Export nach Excel</translation>
    </message>
    <message>
        <source>Export dat byl úspěšně dokončen.

Sešit je uložen v souboru
%1

Systém ho nedokázal otevřít. Otevřete ho programem pro sešity aplikace Excel.</source>
        <translation>Datenexport erfolgreich abgeschlossen.

Die Arbeitsmappe wurde in dieser Datei gespeichert:
%1

Das System konnte sie nicht öffnen. Öffnen Sie sie mit einem Programm für Excel-Arbeitsmappen.</translation>
    </message>
    <message>
        <source>Vybrané záznamy historie už v databázi nejsou.

Nic nebylo exportováno.</source>
        <translation>Die ausgewählten Verlaufseinträge sind nicht mehr in der Datenbank.

Es wurde nichts exportiert.</translation>
    </message>
</context>
<context>
    <name>PLCWGraph2D</name>
    <message>
        <source>Zobrazit graf</source>
        <translation>Diagramm anzeigen</translation>
    </message>
    <message>
        <source>Aktualizovat graf</source>
        <translation>Diagramm aktualisieren</translation>
    </message>
    <message>
        <source>Tisk</source>
        <translation>Drucken</translation>
    </message>
</context>
<context>
    <name>PLCWGraph2DDataChart</name>
    <message>
        <source>Šipka</source>
        <translation>Zeiger</translation>
    </message>
    <message>
        <source>Zvětšit</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zmenšit</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Nastavení barvy</source>
        <translation>Farbeinstellung</translation>
    </message>
    <message>
        <source>Změna barvy</source>
        <translation>Farbe ändern</translation>
    </message>
    <message>
        <source>Chyba při čtení dat!

Popis chyby: chyba komunikace.</source>
        <translation>Fehler beim Lesen der Daten!

Fehlerbeschreibung: Kommunikationsfehler.</translation>
    </message>
    <message>
        <source>Chyba při čtení dat!

Popis chyby: neplatný rozsah grafu.</source>
        <translation>Fehler beim Lesen der Daten!

Fehlerbeschreibung: ungültiger Diagrammbereich.</translation>
    </message>
    <message>
        <source>Načítání dat grafu %1</source>
        <translation>Daten von Diagramm %1 werden geladen</translation>
    </message>
    <message>
        <source>Chyba při čtení dat!

Popis chyby: Graf je zamčen jiným uživatelem.</source>
        <translation>Fehler beim Lesen der Daten!

Fehlerbeschreibung: Das Diagramm ist von einem anderen Benutzer gesperrt.</translation>
    </message>
</context>
<context>
    <name>PLCWMonitoring</name>
    <message>
        <source>Odstranění vybraných monitoringů</source>
        <translation>Ausgewählte Aufzeichnungen löschen</translation>
    </message>
    <message>
        <source>Zobrazit jako graf</source>
        <translation>Als Diagramm anzeigen</translation>
    </message>
    <message>
        <source>Zobrazit jako tabulku</source>
        <translation>Als Tabelle anzeigen</translation>
    </message>
    <message>
        <source>Tisk</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Seznam monitoringů</source>
        <translation>Aufzeichnungen</translation>
    </message>
    <message>
        <source>Opravdu si přejete odstranit všechny vybrané monitoringy?</source>
        <translation>Möchten Sie wirklich alle ausgewählten Aufzeichnungen löschen?</translation>
    </message>
    <message>
        <source>Monitoring je pozastaven.</source>
        <translation>Die Aufzeichnung ist angehalten.</translation>
    </message>
    <message>
        <source>Monitoring je pozastaven a nemá vybrány žádné parametry!</source>
        <translation>Die Aufzeichnung ist angehalten und es sind keine Parameter ausgewählt!</translation>
    </message>
    <message>
        <source>Monitoring je spuštěn.</source>
        <translation>Die Aufzeichnung läuft.</translation>
    </message>
    <message>
        <source>Monitoring je spuštěn, ale nejsou zvoleny žádné parametry!</source>
        <translation>Die Aufzeichnung läuft, aber es sind keine Parameter ausgewählt!</translation>
    </message>
    <message>
        <source>Monitoring je připraven pro spuštění.</source>
        <translation>Die Aufzeichnung ist startbereit.</translation>
    </message>
    <message>
        <source>Monitoring nemá vybrány žádné parametry!</source>
        <translation>Für die Aufzeichnung sind keine Parameter ausgewählt!</translation>
    </message>
    <message>
        <source>Řídicí systém neodpovídá, hodnoty se nezaznamenávají.</source>
        <translation>Der Regler antwortet nicht, es werden keine Werte aufgezeichnet.</translation>
    </message>
    <message>
        <source>Hodnoty monitoringu se nedaří uložit do databáze: %1</source>
        <translation>Aufzeichnungswerte können nicht in der Datenbank gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Databáze je zamčena, na uložení čeká hodnot: %1.</source>
        <translation>Die Datenbank ist gesperrt, auf das Speichern wartende Werte: %1.</translation>
    </message>
    <message>
        <source>Na uložení do databáze čeká hodnot: %1.</source>
        <translation>Auf das Speichern in der Datenbank wartende Werte: %1.</translation>
    </message>
    <message>
        <source>Neuložené hodnoty monitoringu: %1!</source>
        <translation>Nicht gespeicherte Aufzeichnungswerte: %1!</translation>
    </message>
    <message>
        <source>%1 se nezdařilo: %2</source>
        <translation>%1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Databáze je zamčena.</source>
        <translation>Die Datenbank ist gesperrt.</translation>
    </message>
</context>
<context>
    <name>PLCWMonitoringDataChart</name>
    <message>
        <source>Šipka</source>
        <translation>Zeiger</translation>
    </message>
    <message>
        <source>Zvětšit</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zmenšit</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Obnovovat</source>
        <translation>Automatisch aktualisieren</translation>
    </message>
    <message>
        <source>Od:</source>
        <translation>Von:</translation>
    </message>
    <message>
        <source>Do:</source>
        <translation>Bis:</translation>
    </message>
    <message>
        <source>Chyba načtení dat z databáze!

Popis chyby: </source>
        <translation>Fehler beim Laden der Daten aus der Datenbank!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Změna barvy</source>
        <translation>Farbe ändern</translation>
    </message>
</context>
<context>
    <name>PLCWMonitoringDataGridDM</name>
    <message>
        <source>Chyba načtení dat z databáze!

Popis chyby: </source>
        <translation>Fehler beim Laden der Daten aus der Datenbank!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Datum a čas měření</source>
        <translation>Datum und Uhrzeit der Messung</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Hodnota</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Jednotka</source>
        <translation>Einheit</translation>
    </message>
</context>
<context>
    <name>PLCWMonitoringListDM</name>
    <message>
        <source>Chyba načtení dat z databáze!

Popis chyby: </source>
        <translation>Fehler beim Laden der Daten aus der Datenbank!

Fehlerbeschreibung: </translation>
    </message>
    <message>
        <source>Monitorování nebylo zahájeno</source>
        <translation>Aufzeichnung nicht gestartet</translation>
    </message>
    <message>
        <source>Monitorování nebylo ukončeno</source>
        <translation>Aufzeichnung nicht beendet</translation>
    </message>
    <message>
        <source>Čas prvního měření</source>
        <translation>Zeitpunkt der ersten Messung</translation>
    </message>
    <message>
        <source>Čas posledního měření</source>
        <translation>Zeitpunkt der letzten Messung</translation>
    </message>
    <message>
        <source>Název</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Popis</source>
        <translation>Beschreibung</translation>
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
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>PLCWParams</name>
    <message>
        <source>O úroveň výš (Backspace)</source>
        <translation>Eine Ebene höher (Rücktaste)</translation>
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
        <translation>Wert</translation>
    </message>
    <message>
        <source>Porovnávaná hodnota</source>
        <translation>Vergleichswert</translation>
    </message>
    <message>
        <source>Jednotka</source>
        <translation>Einheit</translation>
    </message>
</context>
<context>
    <name>PLCWTPROGEdit</name>
    <message>
        <source>Kopírovat den</source>
        <translation>Tag kopieren</translation>
    </message>
    <message>
        <source>Vložit den</source>
        <translation>Tag einfügen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Storno</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Zpět</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>PLCWidget</name>
    <message>
        <source>načítání parametrů a stavů</source>
        <translation>Laden der Parameter und Zustände</translation>
    </message>
    <message>
        <source>Aktuální datum a čas: %1</source>
        <translation>Aktuelles Datum und Uhrzeit: %1</translation>
    </message>
    <message>
        <source>Výrobní číslo zařízení bylo změněno.
Přejete si vytvořit nové připojení k tomuto zařízení?</source>
        <translation>Die Seriennummer des Geräts hat sich geändert.
Möchten Sie eine neue Verbindung zu diesem Gerät anlegen?</translation>
    </message>
    <message>
        <source>Veškerá data ze zařízení budou nadále ukládána do databáze pod staré výrobní číslo %1.</source>
        <translation>Alle Daten des Geräts werden weiterhin unter der alten Seriennummer %1 in der Datenbank gespeichert.</translation>
    </message>
    <message>
        <source>Odebrat z monitoringu</source>
        <translation>Aus der Aufzeichnung entfernen</translation>
    </message>
    <message>
        <source>Přidat do monitoringu</source>
        <translation>Zur Aufzeichnung hinzufügen</translation>
    </message>
    <message>
        <source>Vybrat pro zálohování</source>
        <translation>Für Sicherung auswählen</translation>
    </message>
    <message>
        <source>Odebrat pro zálohování</source>
        <translation>Aus Sicherung entfernen</translation>
    </message>
</context>
<context>
    <name>TecoRouteComm</name>
    <message>
        <source>Chyba komunikace se serverem TecoRoute.</source>
        <translation>Fehler bei der Kommunikation mit dem TecoRoute-Server.</translation>
    </message>
    <message>
        <source>Chybný status v &apos;HTTP response&apos; serveru TecoRoute.</source>
        <translation>Ungültiger Status in der &apos;HTTP response&apos; des TecoRoute-Servers.</translation>
    </message>
    <message>
        <source>Neočekávaná délka dat v &apos;HTTP response&apos; serveru TecoRoute.</source>
        <translation>Unerwartete Datenlänge in der &apos;HTTP response&apos; des TecoRoute-Servers.</translation>
    </message>
    <message>
        <source>Chybná hodnota hash v &apos;HTTP response&apos; ve stavu &apos;Password&apos;.</source>
        <translation>Ungültiger Hashwert in der &apos;HTTP response&apos; im Zustand &apos;Password&apos;.</translation>
    </message>
    <message>
        <source>Chybné jméno zařízení v &apos;HTTP response&apos; ve stavu &apos;Select&apos;.</source>
        <translation>Ungültiger Gerätename in der &apos;HTTP response&apos; im Zustand &apos;Select&apos;.</translation>
    </message>
    <message>
        <source>Chybné jméno nebo heslo uživatele serveru TecoRoute.</source>
        <translation>Falscher Benutzername oder falsches Passwort für den TecoRoute-Server.</translation>
    </message>
    <message>
        <source>Nepovolená aplikace serveru TecoRoute.</source>
        <translation>Anwendung vom TecoRoute-Server nicht zugelassen.</translation>
    </message>
    <message>
        <source>Zařízení není připojeno k serveru TecoRoute.</source>
        <translation>Das Gerät ist nicht mit dem TecoRoute-Server verbunden.</translation>
    </message>
    <message>
        <source>Pro zařízení není uživatel registrován.</source>
        <translation>Der Benutzer ist für das Gerät nicht registriert.</translation>
    </message>
    <message>
        <source>Pro zařízení byl překročen povolený počet uživatelů.</source>
        <translation>Die zulässige Anzahl von Benutzern für das Gerät wurde überschritten.</translation>
    </message>
    <message>
        <source>Selhala ověřovací služba TecoRoute.</source>
        <translation>Der TecoRoute-Authentifizierungsdienst ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Předplatné služby TecoRoute skončilo.</source>
        <translation>Das TecoRoute-Abonnement ist abgelaufen.</translation>
    </message>
    <message>
        <source>Neočekávaná chyba v komunikaci se serverem TecoRoute.</source>
        <translation>Unerwarteter Fehler bei der Kommunikation mit dem TecoRoute-Server.</translation>
    </message>
</context>
<context>
    <name>TecoRouteDlg</name>
    <message>
        <source>Nastavení serveru TecoRoute</source>
        <translation>TecoRoute-Servereinstellungen</translation>
    </message>
</context>
<context>
    <name>TecoRouteTab</name>
    <message>
        <source>Vybrat</source>
        <translation>Auswählen</translation>
    </message>
    <message>
        <source>TecoRoute server:</source>
        <translation>TecoRoute-Server:</translation>
    </message>
    <message>
        <source>Uživatelské jméno:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Uživatelské heslo:</source>
        <translation>Benutzerpasswort:</translation>
    </message>
    <message>
        <source>Jméno zařízení:</source>
        <translation>Gerätename:</translation>
    </message>
    <message>
        <source>Autorizace:</source>
        <translation>Berechtigung:</translation>
    </message>
    <message>
        <source>Heslo:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Chyba připojení k zařízení přes TecoRoute server!

Popis chyby: </source>
        <translation>Fehler beim Verbinden mit dem Gerät über den TecoRoute-Server!

Fehlerbeschreibung: </translation>
    </message>
</context>
</TS>
