<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
    <context>
        <name>AiSubtitleTab</name>
        <message>
            <source>演讲设置</source>
            <translation>Presentation settings</translation>
        </message>
        <message>
            <source>短按：开始/结束 录音    长按：连接录音</source>
            <translation>Short press: start/stop recording    Long press: continuous recording</translation>
        </message>
        <message>
            <source>中文</source>
            <translation>Chinese</translation>
        </message>
        <message>
            <source>英文</source>
            <translation>English</translation>
        </message>
        <message>
            <source>识别语言</source>
            <translation>Recognition language</translation>
        </message>
        <message>
            <source>翻译语言</source>
            <translation>Translation language</translation>
        </message>
        <message>
            <source>字幕关闭</source>
            <translation>Subtitles off</translation>
        </message>
        <message>
            <source>翻译关闭</source>
            <translation>Translation off</translation>
        </message>
        <message>
            <source>字体大小</source>
            <translation>Font size</translation>
        </message>
        <message>
            <source>小</source>
            <translation>Small</translation>
        </message>
        <message>
            <source>中</source>
            <translation>Medium</translation>
        </message>
        <message>
            <source>大</source>
            <translation>Large</translation>
        </message>
        <message>
            <source>识别文字颜色</source>
            <translation>Recognised text colour</translation>
        </message>
        <message>
            <source>翻译文字颜色</source>
            <translation>Translated text colour</translation>
        </message>
        <message>
            <source>背景颜色</source>
            <translation>Background colour</translation>
        </message>
        <message>
            <source>预览效果!</source>
            <translation>Preview!</translation>
        </message>
    </context>
    <context>
        <name>CefViewWidget</name>
        <message>
            <source>Save File</source>
            <translation>Save File</translation>
        </message>
        <message>
            <source>文件下载</source>
            <translation>File download</translation>
        </message>
        <message>
            <source>文件下载准备中，请稍后 ...</source>
            <translation>Preparing the download, please wait ...</translation>
        </message>
        <message>
            <source>正在下载文件，请稍后 ...</source>
            <translation>Downloading the file, please wait ...</translation>
        </message>
        <message>
            <source>下载出错：</source>
            <translation>Download error: </translation>
        </message>
    </context>
    <context>
        <name>FirmwareUpgradeDialog</name>
        <message>
            <source>固件更新</source>
            <translation>Firmware update</translation>
        </message>
        <message>
            <source>发现新版本</source>
            <translation>New version found</translation>
        </message>
        <message>
            <source>内容</source>
            <translation>Content</translation>
        </message>
        <message>
            <source>立即升级</source>
            <translation>Upgrade now</translation>
        </message>
        <message>
            <source>忽略</source>
            <translation>Ignore</translation>
        </message>
        <message>
            <source>隐藏下载页面</source>
            <translation>Hide download</translation>
        </message>
        <message>
            <source>停止更新</source>
            <translation>Stop update</translation>
        </message>
    </context>
    <context>
        <name>IMainWindow</name>
        <message>
            <source>固件校验失败</source>
            <translation>Firmware check failed</translation>
        </message>
        <message>
            <source>固件下载失败</source>
            <translation>Firmware download failed</translation>
        </message>
    </context>
    <context>
        <name>Languages</name>
        <message>
            <source>阿拉伯语</source>
            <translation>Arabic</translation>
        </message>
    </context>
    <context>
        <name>LoginDialog</name>
        <message>
            <source>请输入手机号或者邮箱</source>
            <translation>Enter your mobile number or e-mail address</translation>
        </message>
        <message>
            <source>请输入密码</source>
            <translation>Enter your password</translation>
        </message>
        <message>
            <source>密码登录</source>
            <translation>Password login</translation>
        </message>
        <message>
            <source>请输入验证码</source>
            <translation>Enter the verification code</translation>
        </message>
        <message>
            <source>获取验证码</source>
            <translation>Get code</translation>
        </message>
        <message>
            <source>验证码登录</source>
            <translation>Code login</translation>
        </message>
        <message>
            <source>注册</source>
            <translation>Register</translation>
        </message>
        <message>
            <source>忘记密码?</source>
            <translation>Forgot password?</translation>
        </message>
        <message>
            <source>登录</source>
            <translation>Log in</translation>
        </message>
        <message>
            <source>或者</source>
            <translation>or</translation>
        </message>
        <message>
            <source>微信</source>
            <translation>WeChat</translation>
        </message>
        <message>
            <source>抖音</source>
            <translation>Douyin</translation>
        </message>
    </context>
    <context>
        <name>MKeyTab</name>
        <message>
            <source>飞鼠设置</source>
            <translation>Air mouse settings</translation>
        </message>
        <message>
            <source>常用功能</source>
            <translation>Common functions</translation>
        </message>
        <message>
            <source>长按飞鼠键</source>
            <translation>Hold the air mouse key</translation>
        </message>
        <message>
            <source>添加</source>
            <translation>Add</translation>
        </message>
        <message>
            <source>飞鼠</source>
            <translation>Flying mouse</translation>
        </message>
        <message>
            <source>数码光</source>
            <translation>Digital light</translation>
        </message>
        <message>
            <source>大小</source>
            <translation>Size</translation>
        </message>
        <message>
            <source>小</source>
            <translation>Small</translation>
        </message>
        <message>
            <source>中</source>
            <translation>Medium</translation>
        </message>
        <message>
            <source>大</source>
            <translation>Large</translation>
        </message>
        <message>
            <source>颜色</source>
            <translation>Colour</translation>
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
            <source>倍数</source>
            <translation>Zoom</translation>
        </message>
        <message>
            <source>语音打字</source>
            <translation>Voice typing</translation>
        </message>
        <message>
            <source>语音搜索</source>
            <translation>Voice search</translation>
        </message>
        <message>
            <source>搜索引擎</source>
            <translation>Search engine</translation>
        </message>
        <message>
            <source>移除</source>
            <translation>Remove</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>...</source>
            <translation>...</translation>
        </message>
    </context>
    <context>
        <name>RegisterDialog</name>
        <message>
            <source>请输入手机号或者邮箱</source>
            <translation>Enter your mobile number or e-mail address</translation>
        </message>
        <message>
            <source>请输入验证码</source>
            <translation>Enter the verification code</translation>
        </message>
        <message>
            <source>获取验证码</source>
            <translation>Get code</translation>
        </message>
        <message>
            <source>请输入您的密码</source>
            <translation>Enter your password</translation>
        </message>
        <message>
            <source>请再次输入您的密码</source>
            <translation>Enter your password again</translation>
        </message>
        <message>
            <source>注册</source>
            <translation>Register</translation>
        </message>
        <message>
            <source>返回</source>
            <translation>Back</translation>
        </message>
        <message>
            <source>或者</source>
            <translation>or</translation>
        </message>
        <message>
            <source>微信</source>
            <translation>WeChat</translation>
        </message>
        <message>
            <source>抖音</source>
            <translation>Douyin</translation>
        </message>
    </context>
    <context>
        <name>ScreenShotButtons</name>
        <message>
            <source>截图问AI</source>
            <translation>Ask AI about the screenshot</translation>
        </message>
        <message>
            <source>生成相似图</source>
            <translation>Similar images</translation>
        </message>
        <message>
            <source>翻译</source>
            <translation>Translate</translation>
        </message>
        <message>
            <source>保存</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>完成</source>
            <translation>Done</translation>
        </message>
    </context>
    <context>
        <name>ShortcutkeyDialog</name>
        <message>
            <source>快捷键设置</source>
            <translation>Shortcut settings</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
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
            <source>登录失败!</source>
            <translation>Login failed!</translation>
        </message>
        <message>
            <source>登录成功!</source>
            <translation>Login succeeded!</translation>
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
    <context>
        <name>TNotify</name>
        <message>
            <source>导入数据的实际类型为%1, 和预期类型%2不匹配</source>
            <translation>The imported data is of type %1, which does not match the expected type %2</translation>
        </message>
        <message>
            <source>没有设置常用功能, 无法切换，请设置后再尝试!</source>
            <translation>No common functions are set, so there is nothing to switch to. Please set them and try again!</translation>
        </message>
        <message>
            <source>Halvet 翻页笔</source>
            <translation>Halvet presenter</translation>
        </message>
        <message>
            <source>翻页笔</source>
            <translation>Presenter</translation>
        </message>
        <message>
            <source>获取验证码</source>
            <translation>Get code</translation>
        </message>
        <message>
            <source>请同意用户协议和隐私协议!</source>
            <translation>Please accept the user agreement and the privacy policy!</translation>
        </message>
        <message>
            <source>登录成功</source>
            <translation>Logged in</translation>
        </message>
        <message>
            <source>用户名不能为空!</source>
            <translation>The user name must not be empty!</translation>
        </message>
        <message>
            <source>密码不能为空!</source>
            <translation>The password must not be empty!</translation>
        </message>
        <message>
            <source>两次密码不一致, 请确认后再次输入!</source>
            <translation>The two passwords differ, please check them and enter them again!</translation>
        </message>
        <message>
            <source>重置成功, 返回登录页面登录!</source>
            <translation>Password reset. Back to the login page to log in!</translation>
        </message>
        <message>
            <source>注册成功</source>
            <translation>Registered</translation>
        </message>
        <message>
            <source>保存截图</source>
            <translation>Save screenshot</translation>
        </message>
        <message>
            <source>保存失败</source>
            <translation>Save failed</translation>
        </message>
        <message>
            <source>保存成功</source>
            <translation>Saved</translation>
        </message>
        <message>
            <source>M设置无效!</source>
            <translation>The M key setting is not valid!</translation>
        </message>
        <message>
            <source>M键切换至: %1 </source>
            <translation>M key switched to: %1 </translation>
        </message>
        <message>
            <source>录音</source>
            <translation>Recording</translation>
        </message>
        <message>
            <source>%1 功能请先登录!</source>
            <translation>Please log in to use %1!</translation>
        </message>
        <message>
            <source>%1开始!</source>
            <translation>%1 started!</translation>
        </message>
        <message>
            <source>字幕</source>
            <translation>Subtitles</translation>
        </message>
        <message>
            <source>%1结束!</source>
            <translation>%1 finished!</translation>
        </message>
        <message>
            <source>登出成功</source>
            <translation>Successful logout</translation>
        </message>
        <message>
            <source>请输入有效的手机号或者邮箱</source>
            <translation>Please enter a valid mobile phone number or email address</translation>
        </message>
        <message>
            <source>请输入手机号或者邮箱号</source>
            <translation>Please enter your mobile phone number or email address</translation>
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
            <source>账号，密码或验证码无效!</source>
            <translation>Account, password or verification code is invalid!</translation>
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
            <source>获取翻译出错: %1 %2</source>
            <translation>Translation failed: %1 %2</translation>
        </message>
        <message>
            <source>获取百度AccessToken出错: %1 %2</source>
            <translation>Could not get the Baidu access token: %1 %2</translation>
        </message>
        <message>
            <source>   对话框%1秒内会关闭</source>
            <translation>   The dialog closes in %1 s</translation>
        </message>
        <message>
            <source>蓝牙设备检索完成!</source>
            <translation>Bluetooth device search finished!</translation>
        </message>
        <message>
            <source>已有下载任务</source>
            <translation>A download is already running</translation>
        </message>
        <message>
            <source>当前版本已经是最新的，不需要更新</source>
            <translation>This is the latest version; there is nothing to update</translation>
        </message>
        <message>
            <source>下载已终止</source>
            <translation>Download stopped</translation>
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
            <source>录音</source>
            <translation>Recording</translation>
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
            <source>对话</source>
            <translation>Chat</translation>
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
        <message>
            <source>文字粘贴失败, 请关闭系统安全软件, 或者把应用加入信任清单!</source>
            <translation>Could not paste the text. Please turn off security software, or add this program to its trusted list!</translation>
        </message>
        <message>
            <source>DPI: %1</source>
            <translation>DPI: %1</translation>
        </message>
        <message>
            <source>登录后代表您已同意</source>
            <translation>By logging in you accept the </translation>
        </message>
        <message>
            <source>《用户协议》</source>
            <translation>User Agreement</translation>
        </message>
        <message>
            <source>和</source>
            <translation> and the </translation>
        </message>
        <message>
            <source>《隐私政策》</source>
            <translation>Privacy Policy</translation>
        </message>
        <message>
            <source>找回密码</source>
            <translation>Reset password</translation>
        </message>
        <message>
            <source>光标</source>
            <translation>Cursor</translation>
        </message>
        <message>
            <source>%1%2! </source>
            <translation>%1 %2! </translation>
        </message>
        <message>
            <source>识别模块创建失败，请检查语言是否设置正确!</source>
            <translation>Could not start speech recognition. Please check that the language is set correctly!</translation>
        </message>
        <message>
            <source>设备扫描完成</source>
            <translation>Device scan finished</translation>
        </message>
        <message>
            <source>创建或写入文件失败, 请修改文件权限或者将程序安装到非系统盘!</source>
            <translation>Could not create or write the file. Please change the file permissions or install the program outside the system drive!</translation>
        </message>
        <message>
            <source>获取麦克风失败, 请检查麦克风是否连入!</source>
            <translation>Could not open the microphone. Please check that it is connected!</translation>
        </message>
        <message>
            <source>获取百度接口权限失败</source>
            <translation>Could not get access to the Baidu service</translation>
        </message>
        <message>
            <source>%1小时</source>
            <translation>%1 hour</translation>
        </message>
        <message>
            <source>%1分</source>
            <translation>%1 minute</translation>
        </message>
        <message>
            <source>%1秒</source>
            <translation>%1 second</translation>
        </message>
        <message>
            <source>黑</source>
            <translation>Black</translation>
        </message>
        <message>
            <source>白</source>
            <translation>White</translation>
        </message>
        <message>
            <source>深灰</source>
            <translation>Dark grey</translation>
        </message>
        <message>
            <source>灰</source>
            <translation>Grey</translation>
        </message>
        <message>
            <source>浅灰</source>
            <translation>Light grey</translation>
        </message>
        <message>
            <source>红</source>
            <translation>Red</translation>
        </message>
        <message>
            <source>绿</source>
            <translation>Green</translation>
        </message>
        <message>
            <source>蓝</source>
            <translation>Blue</translation>
        </message>
        <message>
            <source>青</source>
            <translation>Cyan</translation>
        </message>
        <message>
            <source>洋红</source>
            <translation>Magenta</translation>
        </message>
        <message>
            <source>黄</source>
            <translation>Yellow</translation>
        </message>
        <message>
            <source>暗红</source>
            <translation>Dark red</translation>
        </message>
        <message>
            <source>墨绿</source>
            <translation>Dark green</translation>
        </message>
        <message>
            <source>深蓝</source>
            <translation>Dark blue</translation>
        </message>
        <message>
            <source>深青</source>
            <translation>Dark cyan</translation>
        </message>
        <message>
            <source>紫红</source>
            <translation>Purple</translation>
        </message>
        <message>
            <source>暗黄</source>
            <translation>Dark yellow</translation>
        </message>
        <message>
            <source>固件下载失败</source>
            <translation>Firmware download failed</translation>
        </message>
    </context>
    <context>
        <name>TesterDialog</name>
        <message>
            <source>打印调试</source>
            <translation>Debug dump</translation>
        </message>
        <message>
            <source>信息输出</source>
            <translation>Output</translation>
        </message>
        <message>
            <source>Dump语言配置</source>
            <translation>Dump language settings</translation>
        </message>
        <message>
            <source>Dump设备配置</source>
            <translation>Dump device settings</translation>
        </message>
        <message>
            <source>Dump 当前USB设备</source>
            <translation>Dump current USB devices</translation>
        </message>
        <message>
            <source>Dump 蓝牙</source>
            <translation>Dump Bluetooth</translation>
        </message>
        <message>
            <source>&lt;p style="font-family:'Microsoft YaHei UI'; font-size:9pt; color:#484848;"&gt;注意：蓝牙设备的打印复用的是实际的逻辑，可能和实际逻辑冲突。&lt;/p&gt;&lt;p style="font-family:'Microsoft YaHei UI'; font-size:9pt; font-weight:600; color:#ff0000;"&gt;!! 打印完蓝牙设备，如果需要实际使用功能，请重启程序。&lt;/p&gt;</source>
            <translation>&lt;p style="font-family:'Microsoft YaHei UI'; font-size:9pt; color:#484848;"&gt;Note: the Bluetooth dump runs through the real device logic and may interfere with it.&lt;/p&gt;&lt;p style="font-family:'Microsoft YaHei UI'; font-size:9pt; font-weight:600; color:#ff0000;"&gt;!! After dumping Bluetooth devices, restart the program before using its functions.&lt;/p&gt;</translation>
        </message>
        <message>
            <source>Dump 当前蓝牙设备(低功耗)</source>
            <translation>Dump current Bluetooth devices (low energy)</translation>
        </message>
        <message>
            <source>打开Dump目录</source>
            <translation>Open dump folder</translation>
        </message>
        <message>
            <source>UI测试</source>
            <translation>UI test</translation>
        </message>
        <message>
            <source>UI测试 - Mic对话框</source>
            <translation>UI test - microphone dialog</translation>
        </message>
        <message>
            <source>点击</source>
            <translation>Click</translation>
        </message>
        <message>
            <source>打开内置浏览器开发工具</source>
            <translation>Open the built-in browser's developer tools</translation>
        </message>
        <message>
            <source>Dump 失败, 见日志</source>
            <translation>Dump failed, see the log</translation>
        </message>
    </context>
    <context>
        <name>TesterProxyDialog</name>
        <message>
            <source>代理连接测试</source>
            <translation>Proxy connection test</translation>
        </message>
        <message>
            <source>自动测试</source>
            <translation>Automatic test</translation>
        </message>
        <message>
            <source>开始测试</source>
            <translation>Start test</translation>
        </message>
        <message>
            <source>测试结果</source>
            <translation>Test result</translation>
        </message>
        <message>
            <source>手动测试</source>
            <translation>Manual test</translation>
        </message>
        <message>
            <source>音频文件</source>
            <translation>Audio file</translation>
        </message>
        <message>
            <source>...</source>
            <translation>...</translation>
        </message>
        <message>
            <source>识别引擎</source>
            <translation>Recognition engine</translation>
        </message>
        <message>
            <source>识别语言</source>
            <translation>Recognition language</translation>
        </message>
        <message>
            <source>代理服务器</source>
            <translation>Proxy server</translation>
        </message>
        <message>
            <source>识别文本</source>
            <translation>Recognised text</translation>
        </message>
        <message>
            <source>切换代理服务器</source>
            <translation>Switch proxy server</translation>
        </message>
        <message>
            <source>代理切换成功</source>
            <translation>Proxy switched</translation>
        </message>
    </context>
    <context>
        <name>TesterSentryDialog</name>
        <message>
            <source>Dialog</source>
            <translation>Dialog</translation>
        </message>
        <message>
            <source>测试Event上报</source>
            <translation>Test event report</translation>
        </message>
        <message>
            <source>测试 Crash</source>
            <translation>Test crash</translation>
        </message>
    </context>
    <context>
        <name>TesterSpeedDialog</name>
        <message>
            <source>Dialog</source>
            <translation>Dialog</translation>
        </message>
        <message>
            <source>服务器列表</source>
            <translation>Server list</translation>
        </message>
        <message>
            <source>测试</source>
            <translation>Test</translation>
        </message>
        <message>
            <source>应用服务器</source>
            <translation>Application server</translation>
        </message>
    </context>
    <context>
        <name>TesterWebServDialog</name>
        <message>
            <source>WebServer 检查</source>
            <translation>Web server check</translation>
        </message>
        <message>
            <source>WebServer操作</source>
            <translation>Web server</translation>
        </message>
        <message>
            <source>打开Html目录</source>
            <translation>Open HTML folder</translation>
        </message>
        <message>
            <source>开启WebServer</source>
            <translation>Start web server</translation>
        </message>
        <message>
            <source>关闭WebServer</source>
            <translation>Stop web server</translation>
        </message>
        <message>
            <source>检测WebServer</source>
            <translation>Check web server</translation>
        </message>
        <message>
            <source>RestfulServer操作</source>
            <translation>REST server</translation>
        </message>
        <message>
            <source>开启RestfulServer</source>
            <translation>Start REST server</translation>
        </message>
        <message>
            <source>检测RestfulServer</source>
            <translation>Check REST server</translation>
        </message>
        <message>
            <source>关闭RestfulServer</source>
            <translation>Stop REST server</translation>
        </message>
    </context>
    <context>
        <name>ToastDlg</name>
        <message>
            <source>提示!</source>
            <translation>Notice!</translation>
        </message>
    </context>
    <context>
        <name>UpgradeDialog</name>
        <message>
            <source>软件更新</source>
            <translation>Software update</translation>
        </message>
        <message>
            <source>发现新版本</source>
            <translation>New version found</translation>
        </message>
        <message>
            <source>内容</source>
            <translation>Content</translation>
        </message>
        <message>
            <source>立即升级</source>
            <translation>Upgrade now</translation>
        </message>
        <message>
            <source>忽略</source>
            <translation>Ignore</translation>
        </message>
        <message>
            <source>隐藏下载页面</source>
            <translation>Hide download</translation>
        </message>
        <message>
            <source>停止更新</source>
            <translation>Stop update</translation>
        </message>
    </context>
    <context>
        <name>VoiceTab</name>
        <message>
            <source>智能录音设置</source>
            <translation>Smart recording settings</translation>
        </message>
        <message>
            <source>识别语言</source>
            <translation>Recognition language</translation>
        </message>
        <message>
            <source>中文</source>
            <translation>Chinese</translation>
        </message>
        <message>
            <source>英文</source>
            <translation>English</translation>
        </message>
        <message>
            <source>「录音键」长按持续录音，松手结束；短按开始录音，再按停止</source>
            <translation>Record key: hold to record, release to stop; press once to start recording, press again to stop</translation>
        </message>
    </context>
    <context>
        <name>WebMainWindow</name>
        <message>
            <source>交互测试</source>
            <translation>Interaction test</translation>
        </message>
        <message>
            <source>MainWindow</source>
            <translation>MainWindow</translation>
        </message>
        <message>
            <source>调试页面(Dump)</source>
            <translation>Debug page (Dump)</translation>
        </message>
        <message>
            <source>内置浏览器开发工具(Chrome Dev Tool)</source>
            <translation>Built-in browser developer tools (Chrome Dev Tool)</translation>
        </message>
        <message>
            <source>服务器设置页面</source>
            <translation>Server settings page</translation>
        </message>
        <message>
            <source>使用音频文件测试</source>
            <translation>Test with an audio file</translation>
        </message>
        <message>
            <source>登录页面</source>
            <translation>Login page</translation>
        </message>
        <message>
            <source>Sentry 测试</source>
            <translation>Sentry test</translation>
        </message>
        <message>
            <source>tab设置</source>
            <translation>Tab settings</translation>
        </message>
        <message>
            <source>低电量告警</source>
            <translation>Low battery warning</translation>
        </message>
        <message>
            <source>AES加密解密</source>
            <translation>AES encryption and decryption</translation>
        </message>
        <message>
            <source>应用服务器连接测试</source>
            <translation>Application server connection test</translation>
        </message>
        <message>
            <source>代理服务器测试</source>
            <translation>Proxy server test</translation>
        </message>
        <message>
            <source>打开服务器面板</source>
            <translation>Open server panel</translation>
        </message>
        <message>
            <source>登录页面地址未设置</source>
            <translation>The login page address is not set</translation>
        </message>
        <message>
            <source>代理列表为空，无法进行代理服务器连接测试！</source>
            <translation>The proxy list is empty; the proxy connection test cannot run!</translation>
        </message>
        <message>
            <source>代理服务器测试插件无法加载</source>
            <translation>The proxy test plug-in cannot be loaded</translation>
        </message>
    </context>
    <context>
        <name>WebWinTopLeftPanel</name>
        <message>
            <source>Velto</source>
            <translation>Velto</translation>
        </message>
        <message>
            <source>Form</source>
            <translation>Form</translation>
        </message>
        <message>
            <source>没有找到language设置</source>
            <translation>No language setting found</translation>
        </message>
    </context>
    <context>
        <name>WebWinTopRightPanel</name>
        <message>
            <source>用户名</source>
            <translation>User name</translation>
        </message>
    </context>
    <context>
        <name>WebWindow</name>
        <message>
            <source>MainWindow</source>
            <translation>MainWindow</translation>
        </message>
    </context>
    <context>
        <name>WindowTitlePanel</name>
        <message>
            <source>Ai</source>
            <translation>Ai</translation>
        </message>
    </context>
</TS>
