// diag_log.h -- capture of standard output and error into the in-memory log and the log file.
#pragma once

void DiagLog_install();
