<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BasicInteractionImpl_Qt</name>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Disclaimer</source>
        <translation>Haftungsausschluss</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>CertFailInteraction_Qt</name>
    <message>
        <source> Co&amp;nnect Insecurely </source>
        <translation> &amp;Unsicher verbinden </translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Cannot verify your connection to %1. Contact your administrator and ask if this server can be trusted. See below for more detail:</source>
        <translation>Die Verbindung zu %1 kann nicht überprüft werden. Fragen Sie Ihren Administrator, ob diesem Server vertraut werden kann. Einzelheiten siehe unten:</translation>
    </message>
    <message>
        <source>Failed to connect to the Connection Server. The server provided an invalid certificate. See below for more detail:</source>
        <translation>Die Verbindung zum Verbindungsserver ist fehlgeschlagen. Der Server hat ein ungültiges Zertifikat vorgelegt. Einzelheiten siehe unten:</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>The identity of this server has been verified.</source>
        <translation>Die Identität dieses Servers wurde überprüft.</translation>
    </message>
    <message>
        <source>You have chosen to trust this server, but its identity cannot be verified.</source>
        <translation>Sie vertrauen diesem Server, aber seine Identität kann nicht überprüft werden.</translation>
    </message>
    <message>
        <source>The identity of this server was not verified.</source>
        <translation>Die Identität dieses Servers wurde nicht überprüft.</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Verbindung wird hergestellt</translation>
    </message>
    <message>
        <source>Determining endpoint type</source>
        <translation>Endpunkttyp wird ermittelt</translation>
    </message>
    <message>
        <source>Checking Authentication</source>
        <translation>Authentifizierung wird geprüft</translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation>Authentifizierung läuft</translation>
    </message>
    <message>
        <source>Setting New Pin</source>
        <translation>Neue PIN wird festgelegt</translation>
    </message>
    <message>
        <source>Notifying next token ready</source>
        <translation>Bereitschaft des nächsten Tokencodes wird gemeldet</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>Verbindung wird getrennt</translation>
    </message>
    <message>
        <source>Logging out</source>
        <translation>Abmeldung läuft</translation>
    </message>
    <message>
        <source>Initializing smartcard.</source>
        <translation>Smartcard wird initialisiert.</translation>
    </message>
    <message>
        <source>User cancelled.</source>
        <translation>Vom Benutzer abgebrochen.</translation>
    </message>
    <message>
        <source>Connection to the broker lost.</source>
        <translation>Die Verbindung zum Broker wurde unterbrochen.</translation>
    </message>
    <message>
        <source>Failed to authenticate successfully.</source>
        <translation>Die Authentifizierung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Could not connect to desktop </source>
        <translation>Verbindung zum Desktop nicht möglich: </translation>
    </message>
    <message>
        <source>Unable to establish a connection to the host card. Please enter a new name or IP address.</source>
        <translation>Es konnte keine Verbindung zur Hostkarte hergestellt werden. Geben Sie einen anderen Namen oder eine andere IP-Adresse ein.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Connecting to remote desktop</source>
        <translation>Verbindung zum Remotedesktop wird hergestellt</translation>
    </message>
    <message>
        <source>Connecting to workstation</source>
        <translation>Verbindung zur Arbeitsstation wird hergestellt</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>Arbeitsstation</translation>
    </message>
    <message>
        <source>Querying broker for available desktops</source>
        <translation>Verfügbare Desktops werden beim Broker abgefragt</translation>
    </message>
    <message>
        <source>The saved connection could not be found.</source>
        <translation>Die gespeicherte Verbindung wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Unsupported authentication method.</source>
        <translation>Nicht unterstützte Authentifizierungsmethode.</translation>
    </message>
    <message>
        <source>Your password has expired.</source>
        <translation>Ihr Kennwort ist abgelaufen.</translation>
    </message>
    <message>
        <source>Unable to find connection broker. Please enter a new name or IP address.</source>
        <translation>Der Verbindungsbroker wurde nicht gefunden. Geben Sie einen anderen Namen oder eine andere IP-Adresse ein.</translation>
    </message>
    <message>
        <source>Initializing Smartcard</source>
        <translation>Smartcard wird initialisiert</translation>
    </message>
    <message>
        <source>Incorrect PIN - one attempt remaining before smartcard will lock.</source>
        <translation>Falsche PIN – noch ein Versuch, bevor die Smartcard gesperrt wird.</translation>
    </message>
</context>
<context>
    <name>VMListInteraction_Qt</name>
    <message>
        <source>Co&amp;nnect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>cert_fail_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source> &amp;View Certificate... </source>
        <translation> &amp;Zertifikat anzeigen... </translation>
    </message>
</context>
<context>
    <name>cert_view_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Issued To</source>
        <translation>Ausgestellt für</translation>
    </message>
    <message>
        <source>Common Name (CN)</source>
        <translation>Allgemeiner Name (CN)</translation>
    </message>
    <message>
        <source>Organization (O)</source>
        <translation>Organisation (O)</translation>
    </message>
    <message>
        <source>Organizational Unit (OU)</source>
        <translation>Organisationseinheit (OU)</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Issued By</source>
        <translation>Ausgestellt von</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>Gültigkeit</translation>
    </message>
    <message>
        <source>Issued On</source>
        <translation>Ausgestellt am</translation>
    </message>
    <message>
        <source>Expires On</source>
        <translation>Läuft ab am</translation>
    </message>
    <message>
        <source>Fingerprints</source>
        <translation>Fingerabdrücke</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint</source>
        <translation>SHA1-Fingerabdruck</translation>
    </message>
    <message>
        <source>MD5 Fingerprint</source>
        <translation>MD5-Fingerabdruck</translation>
    </message>
</context>
<context>
    <name>connection_server_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Host name or IP address:</source>
        <translation>Hostname oder IP-Adresse:</translation>
    </message>
    <message>
        <source>Direct connect to Kovra host card</source>
        <translation>Direkt mit der Kovra-Hostkarte verbinden</translation>
    </message>
</context>
<context>
    <name>disclaimer_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
</context>
<context>
    <name>domain_login_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>Geben Sie Benutzername und Kennwort ein</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Kennwort:</translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation>Domäne:</translation>
    </message>
</context>
<context>
    <name>enter_pin_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Select new PIN</source>
        <translation>Neue PIN wählen</translation>
    </message>
    <message>
        <source>PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <source>Again:</source>
        <translation>Wiederholen:</translation>
    </message>
    <message>
        <source>PINs do not match</source>
        <translation>PINs sind verschieden</translation>
    </message>
</context>
<context>
    <name>enter_rsa_passcode_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Enter your RSA SecurID username and passcode</source>
        <translation>RSA SecurID-Benutzername und Passcode eingeben</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Passcode:</source>
        <translation>Passcode:</translation>
    </message>
</context>
<context>
    <name>enter_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Enter next token code</source>
        <translation>Geben Sie den nächsten Tokencode ein</translation>
    </message>
    <message>
        <source>Token code:</source>
        <translation>Tokencode:</translation>
    </message>
</context>
<context>
    <name>error_interactionClass</name>
    <message>
        <source>Kovra Client - Error</source>
        <translation>Kovra Client - Fehler</translation>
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
        <translation>Smartcard-PIN eingeben</translation>
    </message>
</context>
<context>
    <name>status_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Connecting to the Connection Server ...</source>
        <translation>Verbindung zum Verbindungsserver wird hergestellt ...</translation>
    </message>
</context>
<context>
    <name>vm_list_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Select your desktop</source>
        <translation>Wählen Sie Ihren Desktop</translation>
    </message>
</context>
<context>
    <name>wait_for_next_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Kovra Client</translation>
    </message>
    <message>
        <source>Wait for the next token code to appear and press OK</source>
        <translation>Warten Sie, bis der nächste Tokencode erscheint, und klicken Sie auf OK</translation>
    </message>
</context>
</TS>
