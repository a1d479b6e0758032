// diag_log_standin.cpp -- stand-in log capture: the streams stay as they are.
#include "launcher/diag_log.h"

void DiagLog_install() {}
