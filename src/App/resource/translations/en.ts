<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>TNotify</name>
    <message>
        <source>   对话框%1秒内会关闭</source>
        <translation>   The dialog closes in %1 s</translation>
    </message>
    <message>
        <source>请输入手机号或者邮箱号</source>
        <translation>Please enter your mobile phone number or email address</translation>
    </message>
    <message>
        <source>请输入有效的手机号或者邮箱</source>
        <translation>Please enter a valid mobile phone number or email address</translation>
    </message>
    <message>
        <source>账号，密码或验证码无效!</source>
        <translation>Account, password or verification code is invalid!</translation>
    </message>
    <message>
        <source>验证码短信已发出!</source>
        <translation>Verification code SMS has been sent!</translation>
    </message>
    <message>
        <source>验证码邮件已发出!</source>
        <translation>Verification code email has been sent!</translation>
    </message>
    <message>
        <source>登录成功!</source>
        <translation>Login successfully!</translation>
    </message>
    <message>
        <source>登录失败:</source>
        <translation>Login failed:</translation>
    </message>
    <message>
        <source>注册成功!</source>
        <translation>Register successfully!</translation>
    </message>
    <message>
        <source>注册失败:</source>
        <translation>Register failed:</translation>
    </message>
    <message>
        <source>密码重置成功!</source>
        <translation>Password reset succeeded!</translation>
    </message>
    <message>
        <source>密码重置失败:</source>
        <translation>Password reset failed:</translation>
    </message>
    <message>
        <source>登出成功</source>
        <translation>Successful logout</translation>
    </message>
</context>
<context>
    <name>TMsg</name>
    <message>
        <source>没有缓存的token</source>
        <translation>No cached token</translation>
    </message>
    <message>
        <source>Token有效</source>
        <translation>Token is valid</translation>
    </message>
    <message>
        <source>登录成功!</source>
        <translation>Login succeeded!</translation>
    </message>
    <message>
        <source>登录失败!</source>
        <translation>Login failed!</translation>
    </message>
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
