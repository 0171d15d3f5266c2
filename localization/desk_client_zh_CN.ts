<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>BasicInteractionImpl_Qt</name>
    <message>
        <source>Info</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Disclaimer</source>
        <translation>免责声明</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>确定(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>CertFailInteraction_Qt</name>
    <message>
        <source> Co&amp;nnect Insecurely </source>
        <translation> 不安全连接(&amp;N) </translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Cannot verify your connection to %1. Contact your administrator and ask if this server can be trusted. See below for more detail:</source>
        <translation>无法验证到 %1 的连接。请向管理员询问此服务器是否可信。详细信息如下:</translation>
    </message>
    <message>
        <source>Failed to connect to the Connection Server. The server provided an invalid certificate. See below for more detail:</source>
        <translation>无法连接到连接服务器。服务器提供的证书无效。详细信息如下:</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>The identity of this server has been verified.</source>
        <translation>此服务器的身份已经过验证。</translation>
    </message>
    <message>
        <source>You have chosen to trust this server, but its identity cannot be verified.</source>
        <translation>您已选择信任此服务器，但无法验证其身份。</translation>
    </message>
    <message>
        <source>The identity of this server was not verified.</source>
        <translation>此服务器的身份未经验证。</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>正在连接</translation>
    </message>
    <message>
        <source>Determining endpoint type</source>
        <translation>正在确定端点类型</translation>
    </message>
    <message>
        <source>Checking Authentication</source>
        <translation>正在检查身份验证</translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation>正在进行身份验证</translation>
    </message>
    <message>
        <source>Setting New Pin</source>
        <translation>正在设置新 PIN</translation>
    </message>
    <message>
        <source>Notifying next token ready</source>
        <translation>正在通知下一个令牌码已就绪</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>正在断开连接</translation>
    </message>
    <message>
        <source>Logging out</source>
        <translation>正在注销</translation>
    </message>
    <message>
        <source>Initializing smartcard.</source>
        <translation>正在初始化智能卡。</translation>
    </message>
    <message>
        <source>User cancelled.</source>
        <translation>用户已取消。</translation>
    </message>
    <message>
        <source>Connection to the broker lost.</source>
        <translation>与代理的连接已断开。</translation>
    </message>
    <message>
        <source>Failed to authenticate successfully.</source>
        <translation>身份验证失败。</translation>
    </message>
    <message>
        <source>Could not connect to desktop </source>
        <translation>无法连接到桌面 </translation>
    </message>
    <message>
        <source>Unable to establish a connection to the host card. Please enter a new name or IP address.</source>
        <translation>无法建立与主机卡的连接。请输入其他名称或 IP 地址。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Connecting to remote desktop</source>
        <translation>正在连接到远程桌面</translation>
    </message>
    <message>
        <source>Connecting to workstation</source>
        <translation>正在连接到工作站</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>工作站</translation>
    </message>
    <message>
        <source>Querying broker for available desktops</source>
        <translation>正在向代理查询可用桌面</translation>
    </message>
    <message>
        <source>The saved connection could not be found.</source>
        <translation>找不到已保存的连接。</translation>
    </message>
    <message>
        <source>Unsupported authentication method.</source>
        <translation>不支持的身份验证方法。</translation>
    </message>
    <message>
        <source>Your password has expired.</source>
        <translation>您的密码已过期。</translation>
    </message>
    <message>
        <source>Unable to find connection broker. Please enter a new name or IP address.</source>
        <translation>找不到连接代理。请输入其他名称或 IP 地址。</translation>
    </message>
    <message>
        <source>Initializing Smartcard</source>
        <translation>正在初始化智能卡</translation>
    </message>
    <message>
        <source>Incorrect PIN - one attempt remaining before smartcard will lock.</source>
        <translation>PIN 不正确 - 再错一次智能卡将被锁定。</translation>
    </message>
</context>
<context>
    <name>VMListInteraction_Qt</name>
    <message>
        <source>Co&amp;nnect</source>
        <translation>连接(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
</context>
<context>
    <name>cert_fail_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source> &amp;View Certificate... </source>
        <translation> 查看证书(&amp;V)... </translation>
    </message>
</context>
<context>
    <name>cert_view_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Issued To</source>
        <translation>颁发给</translation>
    </message>
    <message>
        <source>Common Name (CN)</source>
        <translation>公用名 (CN)</translation>
    </message>
    <message>
        <source>Organization (O)</source>
        <translation>组织 (O)</translation>
    </message>
    <message>
        <source>Organizational Unit (OU)</source>
        <translation>组织单位 (OU)</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>Issued By</source>
        <translation>颁发者</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>有效期</translation>
    </message>
    <message>
        <source>Issued On</source>
        <translation>颁发日期</translation>
    </message>
    <message>
        <source>Expires On</source>
        <translation>截止日期</translation>
    </message>
    <message>
        <source>Fingerprints</source>
        <translation>指纹</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint</source>
        <translation>SHA1 指纹</translation>
    </message>
    <message>
        <source>MD5 Fingerprint</source>
        <translation>MD5 指纹</translation>
    </message>
</context>
<context>
    <name>connection_server_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Host name or IP address:</source>
        <translation>主机名或 IP 地址:</translation>
    </message>
    <message>
        <source>Direct connect to Kovra host card</source>
        <translation>直接连接到 Kovra 主机卡</translation>
    </message>
</context>
<context>
    <name>disclaimer_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
</context>
<context>
    <name>domain_login_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>请输入用户名和密码</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>用户名:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码:</translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation>域:</translation>
    </message>
</context>
<context>
    <name>enter_pin_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Select new PIN</source>
        <translation>选择新 PIN</translation>
    </message>
    <message>
        <source>PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <source>Again:</source>
        <translation>再次输入:</translation>
    </message>
    <message>
        <source>PINs do not match</source>
        <translation>PIN 不匹配</translation>
    </message>
</context>
<context>
    <name>enter_rsa_passcode_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Enter your RSA SecurID username and passcode</source>
        <translation>请输入 RSA SecurID 用户名和密码</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>用户名:</translation>
    </message>
    <message>
        <source>Passcode:</source>
        <translation>密码:</translation>
    </message>
</context>
<context>
    <name>enter_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Enter next token code</source>
        <translation>请输入下一个令牌码</translation>
    </message>
    <message>
        <source>Token code:</source>
        <translation>令牌码:</translation>
    </message>
</context>
<context>
    <name>error_interactionClass</name>
    <message>
        <source>Kovra Client - Error</source>
        <translation>Kovra 客户端 - 错误</translation>
    </message>
</context>
<context>
    <name>smartcard_pin_interactionClass</name>
    <message>
        <source>PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <source>Enter smartcard PIN</source>
        <translation>请输入智能卡 PIN</translation>
    </message>
</context>
<context>
    <name>status_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Connecting to the Connection Server ...</source>
        <translation>正在连接到连接服务器 ...</translation>
    </message>
</context>
<context>
    <name>vm_list_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Select your desktop</source>
        <translation>选择您的桌面</translation>
    </message>
</context>
<context>
    <name>wait_for_next_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 客户端</translation>
    </message>
    <message>
        <source>Wait for the next token code to appear and press OK</source>
        <translation>请等待下一个令牌码出现后按“确定”</translation>
    </message>
</context>
</TS>
