// The queue of connections that wait to be accepted.
#pragma once

namespace quarn::devserver {

// Lets the listening socket `fd` queue as many connections as the system
// allows; a burst of clients (tests running side by side) then waits for
// the accept loop instead of retrying their connection after a second.
void widenListenBacklog(int fd);

}  // namespace quarn::devserver
