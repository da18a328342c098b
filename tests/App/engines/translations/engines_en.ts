<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
    <context>
        <name>Languages</name>
        <message>
            <source>阿拉伯语</source>
            <translation>Arabic</translation>
        </message>
    </context>
    <context>
        <name>TUI</name>
        <message>
            <source>飞鼠</source>
            <translation>Flying mouse</translation>
        </message>
        <message>
            <source>聚光灯</source>
            <translation>Spotlight</translation>
        </message>
        <message>
            <source>放大镜</source>
            <translation>Magnifying Glass</translation>
        </message>
        <message>
            <source>数码光</source>
            <translation>Digital light</translation>
        </message>
        <message>
            <source>M键</source>
            <translation>M key</translation>
        </message>
        <message>
            <source>音量调节</source>
            <translation>Volume adjustment</translation>
        </message>
        <message>
            <source>语音打字</source>
            <translation>Voice typing</translation>
        </message>
        <message>
            <source>翻译打字</source>
            <translation>Translating and typing</translation>
        </message>
        <message>
            <source>截屏翻译</source>
            <translation>Screenshot translation</translation>
        </message>
        <message>
            <source>划词翻译</source>
            <translation>Written translation</translation>
        </message>
        <message>
            <source>回车</source>
            <translation>Enter</translation>
        </message>
        <message>
            <source>回退</source>
            <translation>Go back</translation>
        </message>
        <message>
            <source>灵敏度</source>
            <translation>Sensitivity</translation>
        </message>
        <message>
            <source>返回桌面</source>
            <translation>Return to the desktop</translation>
        </message>
        <message>
            <source>自定义快捷键</source>
            <translation>Customize shortcut keys</translation>
        </message>
        <message>
            <source>语音搜索</source>
            <translation>Voice search</translation>
        </message>
        <message>
            <source>一键百度</source>
            <translation>One key Baidu</translation>
        </message>
        <message>
            <source>切换窗口</source>
            <translation>Switch windows</translation>
        </message>
        <message>
            <source>一键打开网页</source>
            <translation>One Key to open webpage</translation>
        </message>
        <message>
            <source>多通道切换</source>
            <translation>Multi-channel switching</translation>
        </message>
        <message>
            <source>程序/文件</source>
            <translation>Program/File</translation>
        </message>
        <message>
            <source>文件夹</source>
            <translation>Folder</translation>
        </message>
        <message>
            <source>网址</source>
            <translation>Website</translation>
        </message>
    </context>
    <context>
        <name>TUrl</name>
        <message>
            <source>KEY_MANUAL_VM10</source>
            <translation>https://manual.test/en/vm10.html</translation>
        </message>
        <message>
            <source>KEY_MANUAL_VM20</source>
            <translation>https://manual.test/en/vm20.html</translation>
        </message>
    </context>
</TS>
