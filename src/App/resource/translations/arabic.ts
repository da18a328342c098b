<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>TNotify</name>
    <message>
        <source>   对话框%1秒内会关闭</source>
        <translation>   سيُغلق مربع الحوار خلال %1 ثانية</translation>
    </message>
</context>
</TS>
