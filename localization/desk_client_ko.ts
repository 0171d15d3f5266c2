<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>BasicInteractionImpl_Qt</name>
    <message>
        <source>Info</source>
        <translation>정보</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>경고</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>Disclaimer</source>
        <translation>고지 사항</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>확인(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>취소(&amp;C)</translation>
    </message>
</context>
<context>
    <name>CertFailInteraction_Qt</name>
    <message>
        <source> Co&amp;nnect Insecurely </source>
        <translation> 보안되지 않은 연결(&amp;N) </translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>취소(&amp;C)</translation>
    </message>
    <message>
        <source>Cannot verify your connection to %1. Contact your administrator and ask if this server can be trusted. See below for more detail:</source>
        <translation>%1에 대한 연결을 확인할 수 없습니다. 이 서버를 신뢰할 수 있는지 관리자에게 문의하십시오. 자세한 내용은 아래와 같습니다.</translation>
    </message>
    <message>
        <source>Failed to connect to the Connection Server. The server provided an invalid certificate. See below for more detail:</source>
        <translation>연결 서버에 연결하지 못했습니다. 서버가 잘못된 인증서를 제공했습니다. 자세한 내용은 아래와 같습니다.</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>The identity of this server has been verified.</source>
        <translation>이 서버의 ID가 확인되었습니다.</translation>
    </message>
    <message>
        <source>You have chosen to trust this server, but its identity cannot be verified.</source>
        <translation>이 서버를 신뢰하도록 선택했지만 ID를 확인할 수 없습니다.</translation>
    </message>
    <message>
        <source>The identity of this server was not verified.</source>
        <translation>이 서버의 ID가 확인되지 않았습니다.</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>연결하는 중</translation>
    </message>
    <message>
        <source>Determining endpoint type</source>
        <translation>엔드포인트 유형을 확인하는 중</translation>
    </message>
    <message>
        <source>Checking Authentication</source>
        <translation>인증을 확인하는 중</translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation>인증하는 중</translation>
    </message>
    <message>
        <source>Setting New Pin</source>
        <translation>새 PIN을 설정하는 중</translation>
    </message>
    <message>
        <source>Notifying next token ready</source>
        <translation>다음 토큰 코드 준비를 알리는 중</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>연결을 끊는 중</translation>
    </message>
    <message>
        <source>Logging out</source>
        <translation>로그아웃하는 중</translation>
    </message>
    <message>
        <source>Initializing smartcard.</source>
        <translation>스마트 카드를 초기화하는 중입니다.</translation>
    </message>
    <message>
        <source>User cancelled.</source>
        <translation>사용자가 취소했습니다.</translation>
    </message>
    <message>
        <source>Connection to the broker lost.</source>
        <translation>브로커 연결이 끊어졌습니다.</translation>
    </message>
    <message>
        <source>Failed to authenticate successfully.</source>
        <translation>인증하지 못했습니다.</translation>
    </message>
    <message>
        <source>Could not connect to desktop </source>
        <translation>다음 데스크톱에 연결할 수 없습니다: </translation>
    </message>
    <message>
        <source>Unable to establish a connection to the host card. Please enter a new name or IP address.</source>
        <translation>호스트 카드에 연결할 수 없습니다. 다른 이름 또는 IP 주소를 입력하십시오.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>오류</translation>
    </message>
    <message>
        <source>Connecting to remote desktop</source>
        <translation>원격 데스크톱에 연결하는 중</translation>
    </message>
    <message>
        <source>Connecting to workstation</source>
        <translation>워크스테이션에 연결하는 중</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>워크스테이션</translation>
    </message>
    <message>
        <source>Querying broker for available desktops</source>
        <translation>브로커에서 사용 가능한 데스크톱을 조회하는 중</translation>
    </message>
    <message>
        <source>The saved connection could not be found.</source>
        <translation>저장된 연결을 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>Unsupported authentication method.</source>
        <translation>지원되지 않는 인증 방법입니다.</translation>
    </message>
    <message>
        <source>Your password has expired.</source>
        <translation>암호가 만료되었습니다.</translation>
    </message>
    <message>
        <source>Unable to find connection broker. Please enter a new name or IP address.</source>
        <translation>연결 브로커를 찾을 수 없습니다. 다른 이름 또는 IP 주소를 입력하십시오.</translation>
    </message>
    <message>
        <source>Initializing Smartcard</source>
        <translation>스마트 카드를 초기화하는 중</translation>
    </message>
    <message>
        <source>Incorrect PIN - one attempt remaining before smartcard will lock.</source>
        <translation>PIN이 잘못되었습니다. 한 번 더 실패하면 스마트 카드가 잠깁니다.</translation>
    </message>
</context>
<context>
    <name>VMListInteraction_Qt</name>
    <message>
        <source>Co&amp;nnect</source>
        <translation>연결(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>취소(&amp;C)</translation>
    </message>
</context>
<context>
    <name>cert_fail_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source> &amp;View Certificate... </source>
        <translation> 인증서 보기(&amp;V)... </translation>
    </message>
</context>
<context>
    <name>cert_view_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Issued To</source>
        <translation>발급 대상</translation>
    </message>
    <message>
        <source>Common Name (CN)</source>
        <translation>일반 이름(CN)</translation>
    </message>
    <message>
        <source>Organization (O)</source>
        <translation>조직(O)</translation>
    </message>
    <message>
        <source>Organizational Unit (OU)</source>
        <translation>조직 구성 단위(OU)</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>일련 번호</translation>
    </message>
    <message>
        <source>Issued By</source>
        <translation>발급자</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>유효 기간</translation>
    </message>
    <message>
        <source>Issued On</source>
        <translation>발급 날짜</translation>
    </message>
    <message>
        <source>Expires On</source>
        <translation>만료 날짜</translation>
    </message>
    <message>
        <source>Fingerprints</source>
        <translation>지문</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint</source>
        <translation>SHA1 지문</translation>
    </message>
    <message>
        <source>MD5 Fingerprint</source>
        <translation>MD5 지문</translation>
    </message>
</context>
<context>
    <name>connection_server_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Host name or IP address:</source>
        <translation>호스트 이름 또는 IP 주소:</translation>
    </message>
    <message>
        <source>Direct connect to Kovra host card</source>
        <translation>Kovra 호스트 카드에 직접 연결</translation>
    </message>
</context>
<context>
    <name>disclaimer_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
</context>
<context>
    <name>domain_login_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>사용자 이름과 암호를 입력하십시오</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>사용자 이름:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>암호:</translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation>도메인:</translation>
    </message>
</context>
<context>
    <name>enter_pin_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Select new PIN</source>
        <translation>새 PIN을 선택하십시오</translation>
    </message>
    <message>
        <source>PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <source>Again:</source>
        <translation>다시 입력:</translation>
    </message>
    <message>
        <source>PINs do not match</source>
        <translation>PIN이 일치하지 않습니다</translation>
    </message>
</context>
<context>
    <name>enter_rsa_passcode_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Enter your RSA SecurID username and passcode</source>
        <translation>RSA SecurID 사용자 이름과 패스코드를 입력하십시오</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>사용자 이름:</translation>
    </message>
    <message>
        <source>Passcode:</source>
        <translation>패스코드:</translation>
    </message>
</context>
<context>
    <name>enter_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Enter next token code</source>
        <translation>다음 토큰 코드를 입력하십시오</translation>
    </message>
    <message>
        <source>Token code:</source>
        <translation>토큰 코드:</translation>
    </message>
</context>
<context>
    <name>error_interactionClass</name>
    <message>
        <source>Kovra Client - Error</source>
        <translation>Kovra 클라이언트 - 오류</translation>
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
        <translation>스마트 카드 PIN을 입력하십시오</translation>
    </message>
</context>
<context>
    <name>status_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Connecting to the Connection Server ...</source>
        <translation>연결 서버에 연결하는 중 ...</translation>
    </message>
</context>
<context>
    <name>vm_list_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Select your desktop</source>
        <translation>데스크톱을 선택하십시오</translation>
    </message>
</context>
<context>
    <name>wait_for_next_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra 클라이언트</translation>
    </message>
    <message>
        <source>Wait for the next token code to appear and press OK</source>
        <translation>다음 토큰 코드가 표시될 때까지 기다린 후 확인을 누르십시오</translation>
    </message>
</context>
</TS>
