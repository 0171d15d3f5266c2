<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>BasicInteractionImpl_Qt</name>
    <message>
        <source>Info</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Alerte</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Disclaimer</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
</context>
<context>
    <name>CertFailInteraction_Qt</name>
    <message>
        <source> Co&amp;nnect Insecurely </source>
        <translation> Se co&amp;nnecter sans sécurité </translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Cannot verify your connection to %1. Contact your administrator and ask if this server can be trusted. See below for more detail:</source>
        <translation>Impossible de vérifier votre connexion à %1. Demandez à votre administrateur si ce serveur est digne de confiance. Détails ci-dessous :</translation>
    </message>
    <message>
        <source>Failed to connect to the Connection Server. The server provided an invalid certificate. See below for more detail:</source>
        <translation>Échec de la connexion au serveur de connexion. Le serveur a présenté un certificat non valide. Détails ci-dessous :</translation>
    </message>
</context>
<context>
    <name>QWidget</name>
    <message>
        <source>The identity of this server has been verified.</source>
        <translation>L'identité de ce serveur a été vérifiée.</translation>
    </message>
    <message>
        <source>You have chosen to trust this server, but its identity cannot be verified.</source>
        <translation>Vous avez choisi de faire confiance à ce serveur, mais son identité ne peut pas être vérifiée.</translation>
    </message>
    <message>
        <source>The identity of this server was not verified.</source>
        <translation>L'identité de ce serveur n'a pas été vérifiée.</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Connexion en cours</translation>
    </message>
    <message>
        <source>Determining endpoint type</source>
        <translation>Détermination du type de point de terminaison</translation>
    </message>
    <message>
        <source>Checking Authentication</source>
        <translation>Vérification de l'authentification</translation>
    </message>
    <message>
        <source>Authenticating</source>
        <translation>Authentification en cours</translation>
    </message>
    <message>
        <source>Setting New Pin</source>
        <translation>Définition du nouveau code PIN</translation>
    </message>
    <message>
        <source>Notifying next token ready</source>
        <translation>Notification du code de jeton suivant</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>Déconnexion en cours</translation>
    </message>
    <message>
        <source>Logging out</source>
        <translation>Déconnexion de la session</translation>
    </message>
    <message>
        <source>Initializing smartcard.</source>
        <translation>Initialisation de la carte à puce.</translation>
    </message>
    <message>
        <source>User cancelled.</source>
        <translation>Annulé par l'utilisateur.</translation>
    </message>
    <message>
        <source>Connection to the broker lost.</source>
        <translation>La connexion au broker a été perdue.</translation>
    </message>
    <message>
        <source>Failed to authenticate successfully.</source>
        <translation>L'authentification a échoué.</translation>
    </message>
    <message>
        <source>Could not connect to desktop </source>
        <translation>Impossible de se connecter au bureau </translation>
    </message>
    <message>
        <source>Unable to establish a connection to the host card. Please enter a new name or IP address.</source>
        <translation>Impossible d'établir une connexion avec la carte hôte. Saisissez un autre nom ou une autre adresse IP.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Connecting to remote desktop</source>
        <translation>Connexion au bureau distant</translation>
    </message>
    <message>
        <source>Connecting to workstation</source>
        <translation>Connexion au poste de travail</translation>
    </message>
    <message>
        <source>Workstation</source>
        <translation>Poste de travail</translation>
    </message>
    <message>
        <source>Querying broker for available desktops</source>
        <translation>Interrogation du broker sur les bureaux disponibles</translation>
    </message>
    <message>
        <source>The saved connection could not be found.</source>
        <translation>La connexion enregistrée est introuvable.</translation>
    </message>
    <message>
        <source>Unsupported authentication method.</source>
        <translation>Méthode d'authentification non prise en charge.</translation>
    </message>
    <message>
        <source>Your password has expired.</source>
        <translation>Votre mot de passe a expiré.</translation>
    </message>
    <message>
        <source>Unable to find connection broker. Please enter a new name or IP address.</source>
        <translation>Broker de connexion introuvable. Saisissez un autre nom ou une autre adresse IP.</translation>
    </message>
    <message>
        <source>Initializing Smartcard</source>
        <translation>Initialisation de la carte à puce</translation>
    </message>
    <message>
        <source>Incorrect PIN - one attempt remaining before smartcard will lock.</source>
        <translation>Code PIN incorrect : il reste une tentative avant le verrouillage de la carte à puce.</translation>
    </message>
</context>
<context>
    <name>VMListInteraction_Qt</name>
    <message>
        <source>Co&amp;nnect</source>
        <translation>Se co&amp;nnecter</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
</context>
<context>
    <name>cert_fail_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source> &amp;View Certificate... </source>
        <translation> &amp;Afficher le certificat... </translation>
    </message>
</context>
<context>
    <name>cert_view_interaction</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Issued To</source>
        <translation>Délivré à</translation>
    </message>
    <message>
        <source>Common Name (CN)</source>
        <translation>Nom commun (CN)</translation>
    </message>
    <message>
        <source>Organization (O)</source>
        <translation>Organisation (O)</translation>
    </message>
    <message>
        <source>Organizational Unit (OU)</source>
        <translation>Unité d'organisation (OU)</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>Issued By</source>
        <translation>Délivré par</translation>
    </message>
    <message>
        <source>Validity</source>
        <translation>Validité</translation>
    </message>
    <message>
        <source>Issued On</source>
        <translation>Délivré le</translation>
    </message>
    <message>
        <source>Expires On</source>
        <translation>Expire le</translation>
    </message>
    <message>
        <source>Fingerprints</source>
        <translation>Empreintes</translation>
    </message>
    <message>
        <source>SHA1 Fingerprint</source>
        <translation>Empreinte SHA1</translation>
    </message>
    <message>
        <source>MD5 Fingerprint</source>
        <translation>Empreinte MD5</translation>
    </message>
</context>
<context>
    <name>connection_server_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Host name or IP address:</source>
        <translation>Nom d'hôte ou adresse IP :</translation>
    </message>
    <message>
        <source>Direct connect to Kovra host card</source>
        <translation>Connexion directe à la carte hôte Kovra</translation>
    </message>
</context>
<context>
    <name>disclaimer_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
</context>
<context>
    <name>domain_login_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Enter your username and password</source>
        <translation>Saisissez votre nom d'utilisateur et votre mot de passe</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nom d'utilisateur :</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Domain:</source>
        <translation>Domaine :</translation>
    </message>
</context>
<context>
    <name>enter_pin_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Select new PIN</source>
        <translation>Choisissez un nouveau code PIN</translation>
    </message>
    <message>
        <source>PIN:</source>
        <translation>Code PIN :</translation>
    </message>
    <message>
        <source>Again:</source>
        <translation>Confirmer :</translation>
    </message>
    <message>
        <source>PINs do not match</source>
        <translation>Codes PIN différents</translation>
    </message>
</context>
<context>
    <name>enter_rsa_passcode_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Enter your RSA SecurID username and passcode</source>
        <translation>Saisissez vos identifiants RSA SecurID</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nom d'utilisateur :</translation>
    </message>
    <message>
        <source>Passcode:</source>
        <translation>Code d'accès :</translation>
    </message>
</context>
<context>
    <name>enter_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Enter next token code</source>
        <translation>Saisissez le code de jeton suivant</translation>
    </message>
    <message>
        <source>Token code:</source>
        <translation>Code de jeton :</translation>
    </message>
</context>
<context>
    <name>error_interactionClass</name>
    <message>
        <source>Kovra Client - Error</source>
        <translation>Client Kovra - Erreur</translation>
    </message>
</context>
<context>
    <name>smartcard_pin_interactionClass</name>
    <message>
        <source>PIN:</source>
        <translation>Code PIN :</translation>
    </message>
    <message>
        <source>Enter smartcard PIN</source>
        <translation>Saisissez le code PIN de la carte à puce</translation>
    </message>
</context>
<context>
    <name>status_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Connecting to the Connection Server ...</source>
        <translation>Connexion au serveur de connexion ...</translation>
    </message>
</context>
<context>
    <name>vm_list_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Select your desktop</source>
        <translation>Sélectionnez votre bureau</translation>
    </message>
</context>
<context>
    <name>wait_for_next_token_interactionClass</name>
    <message>
        <source>Kovra Client</source>
        <translation>Client Kovra</translation>
    </message>
    <message>
        <source>Wait for the next token code to appear and press OK</source>
        <translation>Attendez l'apparition du code de jeton suivant et cliquez sur OK</translation>
    </message>
</context>
</TS>
