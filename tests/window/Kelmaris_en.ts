<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;Zařízení</source>
        <translation>&amp;Device</translation>
    </message>
    <message>
        <source>&amp;Nastavení</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>Ná&amp;pověda</source>
        <translation>&amp;Help</translation>
    </message>
</context>
</TS>
