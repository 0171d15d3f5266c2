/*
 * send ignores the command it is given and returns 4.
 */
#include "client_cmd.h"

int ClientCmd::send(eCmd) { return 4; }
