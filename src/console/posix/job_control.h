// Job control on POSIX terminals: whether this process may use a terminal
// as the one in front of it.
#ifndef SERIES_CONSOLE_POSIX_JOB_CONTROL_H
#define SERIES_CONSOLE_POSIX_JOB_CONTROL_H

// Another process group has the terminal fd in front. Not so on a terminal
// that is not the controlling one: there is no job control there.
bool in_background(int fd);

// Whether the process may use the terminal fd as the one in front. From the
// background the job first stops, as the driver stops it for a change of
// modes: SIGTTOU to the process group, so a script that runs the program
// stops with it. Once continued it asks again; still behind (continued by
// bg, SIGTTOU ignored, an orphaned group whose stop is discarded) it keeps
// off the terminal rather than stop again, which could go on for ever.
bool to_front(int fd);

#endif
