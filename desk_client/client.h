// desk_client's entry routine: reads the command line, then composes the
// client in the order its parts need: the settings, the view (which is the
// Qt application), the record both phases share, and then, again and again,
// a pre-session run followed by the session it established. It ends when the
// user cancels a pre-session run.
#pragma once

namespace desk_client {

// Returns the process's exit status: 0 when the user quit, 2 for a bad
// command line or an unreadable secret (and for an --sdk-init text that the
// session library refuses, found when the first session would start), 1 when
// the client cannot start, 128 + the signal's number when SIGINT or SIGTERM
// ended it (as closing the window would have).
// `input_fd` is standard input (for --password-stdin and --pin-stdin), read
// directly so that no stream buffer keeps what was read.
int run(int argc, char** argv, int input_fd);

}  // namespace desk_client
