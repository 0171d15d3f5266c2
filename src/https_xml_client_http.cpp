#include "https_xml_client_http.h"
