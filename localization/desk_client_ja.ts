<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>BasicInteractionImpl_Qt</name>
    <message>
        <source>Info</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Disclaimer</source>
        <translation>免責事項</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>OK(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>キャンセル(&amp;C)</translation>
    </message>
</context>
<context>
    <name>CertFailInteraction_Qt</name>
    <message>
        <source> Co&amp;nnect Insecurely </source>
        <translation> 安全でない接続(&amp;N) </translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>キャンセル(&amp;C)</translation>
    </message>
    <message>
        <source>Cannot verify your connection to %1. Contact your administrator and ask if this server can be trusted. See below for more detail:</source>
        <translation>%1 への接続を検証できません。このサーバーを信頼できるかどうか管理者に問い合わせてください。詳細は以下のとおりです:</translation>
    </message>
    <message>
        <source>Failed to connect to the Connection Server. The server provided an invalid certificate. See below for more detail:</source>
        <translation>接続サーバーに接続できませんでした。サーバーが無効な証明書を提示しました。詳細は以下のとおりです:</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>The identity of this server has been verified.</source>
        <translation>このサーバーの ID は検証済みです。</translation>
    </message>
    <message>
        <source>You have chosen to trust this server, but its identity cannot be verified.</source>
        <translation>このサーバーを信頼することを選択しましたが、ID を検証できません。</translation>
    </message>
    <message>
        <source>The identity of this server was not verified.</source>
        <translation>このサーバーの ID は検証されていません。</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>接続しています</translation>
    </message>
    <message>
        <source>Determining endpoint type</source>
        <translation>エンドポイントの種類を判別しています</translation>
    </message>
    <message>
        <source>Checking Authentication</source>
        <translation>認証を確認しています</translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation>認証しています</translation>
    </message>
    <message>
        <source>Setting New Pin</source>
        <translation>新しい PIN を設定しています</translation>
    </message>
    <message>
        <source>Notifying next token ready</source>
        <translation>次のトークンコードの準備完了を通知しています</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>切断しています</translation>
    </message>
    <message>
        <source>Logging out</source>
        <translation>ログアウトしています</translation>
    </message>
    <message>
        <source>Initializing smartcard.</source>
        <translation>スマートカードを初期化しています。</translation>
    </message>
    <message>
        <source>User cancelled.</source>
        <translation>ユーザーによってキャンセルされました。</translation>
    </message>
    <message>
        <source>Connection to the broker lost.</source>
        <translation>ブローカーへの接続が失われました。</translation>
    </message>
    <message>
        <source>Failed to authenticate successfully.</source>
        <translation>認証に失敗しました。</translation>
    </message>
    <message>
        <source>Could not connect to desktop </source>
        <translation>次のデスクトップに接続できませんでした: </translation>
    </message>
    <message>
        <source>Unable to establish a connection to the host card. Please enter a new name or IP address.</source>
        <translation>ホストカードに接続できませんでした。別の名前または IP アドレスを入力してください。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Connecting to remote desktop</source>
        <translation>リモートデスクトップに接続しています</translation>
    </message>
    <message>
        <source>Connecting to workstation</source>
        <translation>ワークステーションに接続しています</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>ワークステーション</translation>
    </message>
    <message>
        <source>Querying broker for available desktops</source>
        <translation>利用可能なデスクトップをブローカーに問い合わせています</translation>
    </message>
    <message>
        <source>The saved connection could not be found.</source>
        <translation>保存された接続が見つかりませんでした。</translation>
    </message>
    <message>
        <source>Unsupported authentication method.</source>
        <translation>サポートされていない認証方法です。</translation>
    </message>
    <message>
        <source>Your password has expired.</source>
        <translation>パスワードの有効期限が切れています。</translation>
    </message>
    <message>
        <source>Unable to find connection broker. Please enter a new name or IP address.</source>
        <translation>接続ブローカーが見つかりません。別の名前または IP アドレスを入力してください。</translation>
    </message>
    <message>
        <source>Initializing Smartcard</source>
        <translation>スマートカードを初期化しています</translation>
    </message>
    <message>
        <source>Incorrect PIN - one attempt remaining before smartcard will lock.</source>
        <translation>PIN が正しくありません。あと 1 回失敗するとスマートカードがロックされます。</translation>
    </message>
</context>
<context>
    <name>VMListInteraction_Qt</name>
    <message>
        <source>Co&amp;nnect</source>
        <translation>接続(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>キャンセル(&amp;C)</translation>
    </message>
</context>
<context>
    <name>cert_fail_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source> &amp;View Certificate... </source>
        <translation> 証明書の表示(&amp;V)... </translation>
    </message>
</context>
<context>
    <name>cert_view_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Issued To</source>
        <translation>発行先</translation>
    </message>
    <message>
        <source>Common Name (CN)</source>
        <translation>共通名 (CN)</translation>
    </message>
    <message>
        <source>Organization (O)</source>
        <translation>組織 (O)</translation>
    </message>
    <message>
        <source>Organizational Unit (OU)</source>
        <translation>組織単位 (OU)</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>シリアル番号</translation>
    </message>
    <message>
        <source>Issued By</source>
        <translation>発行者</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>有効期間</translation>
    </message>
    <message>
        <source>Issued On</source>
        <translation>発行日</translation>
    </message>
    <message>
        <source>Expires On</source>
        <translation>有効期限</translation>
    </message>
    <message>
        <source>Fingerprints</source>
        <translation>フィンガープリント</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint</source>
        <translation>SHA1 フィンガープリント</translation>
    </message>
    <message>
        <source>MD5 Fingerprint</source>
        <translation>MD5 フィンガープリント</translation>
    </message>
</context>
<context>
    <name>connection_server_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Host name or IP address:</source>
        <translation>ホスト名または IP アドレス:</translation>
    </message>
    <message>
        <source>Direct connect to Kovra host card</source>
        <translation>Kovra ホストカードに直接接続</translation>
    </message>
</context>
<context>
    <name>disclaimer_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
</context>
<context>
    <name>domain_login_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>ユーザー名とパスワードを入力してください</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>ユーザー名:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>パスワード:</translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation>ドメイン:</translation>
    </message>
</context>
<context>
    <name>enter_pin_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Select new PIN</source>
        <translation>新しい PIN を選択してください</translation>
    </message>
    <message>
        <source>PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <source>Again:</source>
        <translation>再入力:</translation>
    </message>
    <message>
        <source>PINs do not match</source>
        <translation>PIN が一致しません</translation>
    </message>
</context>
<context>
    <name>enter_rsa_passcode_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Enter your RSA SecurID username and passcode</source>
        <translation>RSA SecurID のユーザー名とパスコードを入力してください</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>ユーザー名:</translation>
    </message>
    <message>
        <source>Passcode:</source>
        <translation>パスコード:</translation>
    </message>
</context>
<context>
    <name>enter_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Enter next token code</source>
        <translation>次のトークンコードを入力してください</translation>
    </message>
    <message>
        <source>Token code:</source>
        <translation>トークンコード:</translation>
    </message>
</context>
<context>
    <name>error_interactionClass</name>
    <message>
        <source>Kovra Client - Error</source>
        <translation>Kovra クライアント - エラー</translation>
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
        <translation>スマートカードの PIN を入力してください</translation>
    </message>
</context>
<context>
    <name>status_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Connecting to the Connection Server ...</source>
        <translation>接続サーバーに接続しています ...</translation>
    </message>
</context>
<context>
    <name>vm_list_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Select your desktop</source>
        <translation>デスクトップを選択してください</translation>
    </message>
</context>
<context>
    <name>wait_for_next_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra クライアント</translation>
    </message>
    <message>
        <source>Wait for the next token code to appear and press OK</source>
        <translation>次のトークンコードが表示されるまで待ってから OK を押してください</translation>
    </message>
</context>
</TS>
