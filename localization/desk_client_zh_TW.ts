<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>BasicInteractionImpl_Qt</name>
    <message>
        <source>Info</source>
        <translation>資訊</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>Disclaimer</source>
        <translation>免責聲明</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>確定(&amp;O)</translation>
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
        <translation> 不安全連線(&amp;N) </translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Cannot verify your connection to %1. Contact your administrator and ask if this server can be trusted. See below for more detail:</source>
        <translation>無法驗證與 %1 的連線。請向系統管理員詢問此伺服器是否可信任。詳細資訊如下:</translation>
    </message>
    <message>
        <source>Failed to connect to the Connection Server. The server provided an invalid certificate. See below for more detail:</source>
        <translation>無法連線到連線伺服器。伺服器提供的憑證無效。詳細資訊如下:</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>The identity of this server has been verified.</source>
        <translation>此伺服器的身分已經過驗證。</translation>
    </message>
    <message>
        <source>You have chosen to trust this server, but its identity cannot be verified.</source>
        <translation>您已選擇信任此伺服器，但無法驗證其身分。</translation>
    </message>
    <message>
        <source>The identity of this server was not verified.</source>
        <translation>此伺服器的身分未經驗證。</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>正在連線</translation>
    </message>
    <message>
        <source>Determining endpoint type</source>
        <translation>正在判斷端點類型</translation>
    </message>
    <message>
        <source>Checking Authentication</source>
        <translation>正在檢查驗證</translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation>正在驗證</translation>
    </message>
    <message>
        <source>Setting New Pin</source>
        <translation>正在設定新 PIN</translation>
    </message>
    <message>
        <source>Notifying next token ready</source>
        <translation>正在通知下一個權杖碼已就緒</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>正在中斷連線</translation>
    </message>
    <message>
        <source>Logging out</source>
        <translation>正在登出</translation>
    </message>
    <message>
        <source>Initializing smartcard.</source>
        <translation>正在初始化智慧卡。</translation>
    </message>
    <message>
        <source>User cancelled.</source>
        <translation>使用者已取消。</translation>
    </message>
    <message>
        <source>Connection to the broker lost.</source>
        <translation>與代理程式的連線已中斷。</translation>
    </message>
    <message>
        <source>Failed to authenticate successfully.</source>
        <translation>驗證失敗。</translation>
    </message>
    <message>
        <source>Could not connect to desktop </source>
        <translation>無法連線到桌面 </translation>
    </message>
    <message>
        <source>Unable to establish a connection to the host card. Please enter a new name or IP address.</source>
        <translation>無法建立與主機卡的連線。請輸入其他名稱或 IP 位址。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>Connecting to remote desktop</source>
        <translation>正在連線到遠端桌面</translation>
    </message>
    <message>
        <source>Connecting to workstation</source>
        <translation>正在連線到工作站</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>工作站</translation>
    </message>
    <message>
        <source>Querying broker for available desktops</source>
        <translation>正在向代理程式查詢可用桌面</translation>
    </message>
    <message>
        <source>The saved connection could not be found.</source>
        <translation>找不到已儲存的連線。</translation>
    </message>
    <message>
        <source>Unsupported authentication method.</source>
        <translation>不支援的驗證方法。</translation>
    </message>
    <message>
        <source>Your password has expired.</source>
        <translation>您的密碼已過期。</translation>
    </message>
    <message>
        <source>Unable to find connection broker. Please enter a new name or IP address.</source>
        <translation>找不到連線代理程式。請輸入其他名稱或 IP 位址。</translation>
    </message>
    <message>
        <source>Initializing Smartcard</source>
        <translation>正在初始化智慧卡</translation>
    </message>
    <message>
        <source>Incorrect PIN - one attempt remaining before smartcard will lock.</source>
        <translation>PIN 不正確 - 再錯一次智慧卡將被鎖定。</translation>
    </message>
</context>
<context>
    <name>VMListInteraction_Qt</name>
    <message>
        <source>Co&amp;nnect</source>
        <translation>連線(&amp;N)</translation>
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
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source> &amp;View Certificate... </source>
        <translation> 檢視憑證(&amp;V)... </translation>
    </message>
</context>
<context>
    <name>cert_view_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Issued To</source>
        <translation>簽發給</translation>
    </message>
    <message>
        <source>Common Name (CN)</source>
        <translation>一般名稱 (CN)</translation>
    </message>
    <message>
        <source>Organization (O)</source>
        <translation>組織 (O)</translation>
    </message>
    <message>
        <source>Organizational Unit (OU)</source>
        <translation>組織單位 (OU)</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>序號</translation>
    </message>
    <message>
        <source>Issued By</source>
        <translation>簽發者</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>有效期間</translation>
    </message>
    <message>
        <source>Issued On</source>
        <translation>簽發日期</translation>
    </message>
    <message>
        <source>Expires On</source>
        <translation>到期日</translation>
    </message>
    <message>
        <source>Fingerprints</source>
        <translation>指紋</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint</source>
        <translation>SHA1 指紋</translation>
    </message>
    <message>
        <source>MD5 Fingerprint</source>
        <translation>MD5 指紋</translation>
    </message>
</context>
<context>
    <name>connection_server_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Host name or IP address:</source>
        <translation>主機名稱或 IP 位址:</translation>
    </message>
    <message>
        <source>Direct connect to Kovra host card</source>
        <translation>直接連線到 Kovra 主機卡</translation>
    </message>
</context>
<context>
    <name>disclaimer_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
</context>
<context>
    <name>domain_login_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>請輸入使用者名稱和密碼</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>使用者名稱:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密碼:</translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation>網域:</translation>
    </message>
</context>
<context>
    <name>enter_pin_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Select new PIN</source>
        <translation>選擇新 PIN</translation>
    </message>
    <message>
        <source>PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <source>Again:</source>
        <translation>再次輸入:</translation>
    </message>
    <message>
        <source>PINs do not match</source>
        <translation>PIN 不相符</translation>
    </message>
</context>
<context>
    <name>enter_rsa_passcode_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Enter your RSA SecurID username and passcode</source>
        <translation>請輸入 RSA SecurID 使用者名稱和密碼</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>使用者名稱:</translation>
    </message>
    <message>
        <source>Passcode:</source>
        <translation>密碼:</translation>
    </message>
</context>
<context>
    <name>enter_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Enter next token code</source>
        <translation>請輸入下一個權杖碼</translation>
    </message>
    <message>
        <source>Token code:</source>
        <translation>權杖碼:</translation>
    </message>
</context>
<context>
    <name>error_interactionClass</name>
    <message>
        <source>Kovra Client - Error</source>
        <translation>Kovra 用戶端 - 錯誤</translation>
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
        <translation>請輸入智慧卡 PIN</translation>
    </message>
</context>
<context>
    <name>status_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Connecting to the Connection Server ...</source>
        <translation>正在連線到連線伺服器 ...</translation>
    </message>
</context>
<context>
    <name>vm_list_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Select your desktop</source>
        <translation>選取您的桌面</translation>
    </message>
</context>
<context>
    <name>wait_for_next_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 用戶端</translation>
    </message>
    <message>
        <source>Wait for the next token code to appear and press OK</source>
        <translation>請等待下一個權杖碼出現後按「確定」</translation>
    </message>
</context>
</TS>
