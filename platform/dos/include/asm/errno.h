/* The error numbers for the DOS build. The C library's <errno.h> for the
 * i386 target asks for the kernel's <asm/errno.h>, which Debian ships only
 * for the build machine's own architecture; the numbers are the same
 * generic ones on every Linux, and they are the project's on every system,
 * so the core's <cerrno> gives ENOENT, EIO, ... as on Linux. */
#include <asm-generic/errno.h>
