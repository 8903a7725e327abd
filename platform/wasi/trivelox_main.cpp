// The program's entry is the POSIX port's: its SystemHost runs here over WASI's system calls
// (platform/wasi/system_host.cpp).
#include "platform/posix/trivelox_main.cpp"
