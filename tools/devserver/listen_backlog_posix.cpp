#include <sys/socket.h>

#include "listen_backlog.h"

namespace quarn::devserver {

void widenListenBacklog(int fd) {
  // Listening again on a listening socket only changes its backlog.
  ::listen(fd, SOMAXCONN);
}

}  // namespace quarn::devserver
