<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>TNotify</name>
    <message>
        <source>   对话框%1秒内会关闭</source>
        <translation>   對話框%1秒內會關閉</translation>
    </message>
</context>
</TS>
