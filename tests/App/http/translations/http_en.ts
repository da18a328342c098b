<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
    <context>
        <name>TMsg</name>
        <message>
            <source>用户已注册, 请直接登录</source>
            <translation>The user is already registered, please log in directly</translation>
        </message>
        <message>
            <source>用户没有注册, 请先注册</source>
            <translation>The user is not registered, please register first</translation>
        </message>
        <message>
            <source>错误</source>
            <translation>Error</translation>
        </message>
        <message>
            <source>账号不存在</source>
            <translation>Account does not exist</translation>
        </message>
        <message>
            <source>验证码过期或无效</source>
            <translation>Verification code expired or invalid</translation>
        </message>
        <message>
            <source>密码错误</source>
            <translation>Password error</translation>
        </message>
        <message>
            <source>账号不存在或密码错误</source>
            <translation>Account does not exist or password is incorrect</translation>
        </message>
    </context>
</TS>
