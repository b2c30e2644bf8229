// libmicrohttpd reads its connections with recv(); this definition, in the
// program, takes the place of the C library's for it, and hands every call to
// the front (front.h). It is alone in its file, without <sys/socket.h>,
// whose checked inline recv() it would clash with.
#include <cstddef>

#include <sys/types.h>

#include "server/front.h"

extern "C" __attribute__((visibility("default"))) ssize_t recv(int fd, void* buffer, std::size_t length, int flags)
{
    return veltorix_fhir::front_recv(fd, buffer, length, flags);
}
