<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>BasicInteractionImpl_Qt</name>
    <message>
        <source>Info</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Alerta</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Disclaimer</source>
        <translation>Aviso legal</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;Aceptar</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
</context>
<context>
    <name>CertFailInteraction_Qt</name>
    <message>
        <source> Co&amp;nnect Insecurely </source>
        <translation> Co&amp;nectar de forma no segura </translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
    <message>
        <source>Cannot verify your connection to %1. Contact your administrator and ask if this server can be trusted. See below for more detail:</source>
        <translation>No se puede verificar la conexión con %1. Pregunte a su administrador si se puede confiar en este servidor. Encontrará más detalles a continuación:</translation>
    </message>
    <message>
        <source>Failed to connect to the Connection Server. The server provided an invalid certificate. See below for more detail:</source>
        <translation>No se pudo conectar con el servidor de conexión. El servidor presentó un certificado no válido. Encontrará más detalles a continuación:</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>The identity of this server has been verified.</source>
        <translation>Se ha verificado la identidad de este servidor.</translation>
    </message>
    <message>
        <source>You have chosen to trust this server, but its identity cannot be verified.</source>
        <translation>Ha decidido confiar en este servidor, pero no se puede verificar su identidad.</translation>
    </message>
    <message>
        <source>The identity of this server was not verified.</source>
        <translation>No se ha verificado la identidad de este servidor.</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Conectando</translation>
    </message>
    <message>
        <source>Determining endpoint type</source>
        <translation>Determinando el tipo de punto final</translation>
    </message>
    <message>
        <source>Checking Authentication</source>
        <translation>Comprobando la autenticación</translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation>Autenticando</translation>
    </message>
    <message>
        <source>Setting New Pin</source>
        <translation>Estableciendo el PIN nuevo</translation>
    </message>
    <message>
        <source>Notifying next token ready</source>
        <translation>Notificando que el siguiente código de token está listo</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>Desconectando</translation>
    </message>
    <message>
        <source>Logging out</source>
        <translation>Cerrando sesión</translation>
    </message>
    <message>
        <source>Initializing smartcard.</source>
        <translation>Inicializando la tarjeta inteligente.</translation>
    </message>
    <message>
        <source>User cancelled.</source>
        <translation>Cancelado por el usuario.</translation>
    </message>
    <message>
        <source>Connection to the broker lost.</source>
        <translation>Se ha perdido la conexión con el broker.</translation>
    </message>
    <message>
        <source>Failed to authenticate successfully.</source>
        <translation>No se pudo completar la autenticación.</translation>
    </message>
    <message>
        <source>Could not connect to desktop </source>
        <translation>No se pudo conectar con el escritorio </translation>
    </message>
    <message>
        <source>Unable to establish a connection to the host card. Please enter a new name or IP address.</source>
        <translation>No se pudo establecer una conexión con la tarjeta host. Introduzca otro nombre o dirección IP.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Connecting to remote desktop</source>
        <translation>Conectando con el escritorio remoto</translation>
    </message>
    <message>
        <source>Connecting to workstation</source>
        <translation>Conectando con la estación de trabajo</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>Estación de trabajo</translation>
    </message>
    <message>
        <source>Querying broker for available desktops</source>
        <translation>Consultando al broker los escritorios disponibles</translation>
    </message>
    <message>
        <source>The saved connection could not be found.</source>
        <translation>No se encontró la conexión guardada.</translation>
    </message>
    <message>
        <source>Unsupported authentication method.</source>
        <translation>Método de autenticación no admitido.</translation>
    </message>
    <message>
        <source>Your password has expired.</source>
        <translation>Su contraseña ha caducado.</translation>
    </message>
    <message>
        <source>Unable to find connection broker. Please enter a new name or IP address.</source>
        <translation>No se encontró el broker de conexión. Introduzca otro nombre o dirección IP.</translation>
    </message>
    <message>
        <source>Initializing Smartcard</source>
        <translation>Inicializando la tarjeta inteligente</translation>
    </message>
    <message>
        <source>Incorrect PIN - one attempt remaining before smartcard will lock.</source>
        <translation>PIN incorrecto: queda un intento antes de que se bloquee la tarjeta inteligente.</translation>
    </message>
</context>
<context>
    <name>VMListInteraction_Qt</name>
    <message>
        <source>Co&amp;nnect</source>
        <translation>Co&amp;nectar</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
</context>
<context>
    <name>cert_fail_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source> &amp;View Certificate... </source>
        <translation> &amp;Ver certificado... </translation>
    </message>
</context>
<context>
    <name>cert_view_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Issued To</source>
        <translation>Emitido para</translation>
    </message>
    <message>
        <source>Common Name (CN)</source>
        <translation>Nombre común (CN)</translation>
    </message>
    <message>
        <source>Organization (O)</source>
        <translation>Organización (O)</translation>
    </message>
    <message>
        <source>Organizational Unit (OU)</source>
        <translation>Unidad organizativa (OU)</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Número de serie</translation>
    </message>
    <message>
        <source>Issued By</source>
        <translation>Emitido por</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>Validez</translation>
    </message>
    <message>
        <source>Issued On</source>
        <translation>Emitido el</translation>
    </message>
    <message>
        <source>Expires On</source>
        <translation>Caduca el</translation>
    </message>
    <message>
        <source>Fingerprints</source>
        <translation>Huellas digitales</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint</source>
        <translation>Huella digital SHA1</translation>
    </message>
    <message>
        <source>MD5 Fingerprint</source>
        <translation>Huella digital MD5</translation>
    </message>
</context>
<context>
    <name>connection_server_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Host name or IP address:</source>
        <translation>Nombre de host o dirección IP:</translation>
    </message>
    <message>
        <source>Direct connect to Kovra host card</source>
        <translation>Conexión directa a la tarjeta host Kovra</translation>
    </message>
</context>
<context>
    <name>disclaimer_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
</context>
<context>
    <name>domain_login_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>Introduzca su nombre de usuario y contraseña</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Usuario:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation>Dominio:</translation>
    </message>
</context>
<context>
    <name>enter_pin_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Select new PIN</source>
        <translation>Seleccione un PIN nuevo</translation>
    </message>
    <message>
        <source>PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <source>Again:</source>
        <translation>Repetir:</translation>
    </message>
    <message>
        <source>PINs do not match</source>
        <translation>Los PIN no coinciden</translation>
    </message>
</context>
<context>
    <name>enter_rsa_passcode_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Enter your RSA SecurID username and passcode</source>
        <translation>Usuario y código de acceso de RSA SecurID</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Usuario:</translation>
    </message>
    <message>
        <source>Passcode:</source>
        <translation>Código de acceso:</translation>
    </message>
</context>
<context>
    <name>enter_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Enter next token code</source>
        <translation>Introduzca el siguiente código de token</translation>
    </message>
    <message>
        <source>Token code:</source>
        <translation>Código de token:</translation>
    </message>
</context>
<context>
    <name>error_interactionClass</name>
    <message>
        <source>Kovra Client - Error</source>
        <translation>Cliente Kovra - Error</translation>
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
        <translation>Introduzca el PIN de la tarjeta inteligente</translation>
    </message>
</context>
<context>
    <name>status_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Connecting to the Connection Server ...</source>
        <translation>Conectando con el servidor de conexión ...</translation>
    </message>
</context>
<context>
    <name>vm_list_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Select your desktop</source>
        <translation>Seleccione su escritorio</translation>
    </message>
</context>
<context>
    <name>wait_for_next_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Cliente Kovra</translation>
    </message>
    <message>
        <source>Wait for the next token code to appear and press OK</source>
        <translation>Espere a que aparezca el siguiente código de token y pulse Aceptar</translation>
    </message>
</context>
</TS>
