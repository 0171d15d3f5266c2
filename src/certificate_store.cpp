#include "certificate_store.h"
